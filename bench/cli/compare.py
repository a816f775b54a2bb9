#!/usr/bin/env python3
"""Checks and times morvelin-cli against the one-liners users would write instead.

Run by bench/cli/run, which builds the program and the inputs first:

    compare.py MORVELIN_CLI INPUT_DIR OUTPUT_DIR [--runs N]

For every input and position, each tool's output is first compared byte for byte with
morvelin-cli's; a tool whose output differs is reported and not timed. The peers count code
points, so their output is held against morvelin-cli --code-points, which is morvelin-cli's own
output wherever no character is a cluster of several code points (the ASCII and Cyrillic inputs);
on the clusters input they are timed doing the code points' work, which cuts clusters. Then
every tool runs N times in turn, reading the input file and writing a file in OUTPUT_DIR, and the
table shows the median wall-clock time (and the median CPU time, user + system, which other load
on the machine disturbs less).

Three floors stand beside the tools: cat and dd (with a buffer the size of morvelin-cli's)
copying the input unchanged, and cat copying the expected output, the bytes a tool must write,
from a file beside the inputs: what reading the input and writing the output take, with no work
between. The table gives each tool's time against cat of the input and against cat of the
output. The inputs and the outputs are on different file systems: within one, GNU cat has the
kernel copy the bytes (copy_file_range) without their ever reaching it, which no program that
looks at the bytes can do; across two it reads and writes through its own memory, as every tool
here must.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

INSERTION = "[Ж]"
POSITIONS = {"inside": 3, "beyond": 1000}
INPUTS = ["ascii.txt", "cyrillic.txt", "clusters.txt"]
# What copies the input, or the expected output, unchanged; timed, not checked.
FLOORS = ("cat", "dd", "cat (output)")
# The tools that count clusters; the others count code points (or bytes: mawk).
CLUSTER_TOOLS = ("morvelin-cli", "morvelin-cli -o")

SED_SCRIPT = "s/^.\\{{{n}\\}}/&{t}/\nt\n/./s/$/{t}/"
AWK_SCRIPT = '$0 == "" {{ print; next }} {{ print substr($0, 1, {n}) t substr($0, {n} + 1) }}'
PERL_SCRIPT = (
    "BEGIN { ($n, $t) = splice @ARGV, 0, 2 } "
    "my $l = length; substr($_, $n < $l ? $n : $l, 0) = $t if $l;"
)
PYTHON_SCRIPT = """import sys
n, t = int(sys.argv[1]), sys.argv[2]
with open(sys.argv[3], encoding="utf-8", newline="\\n") as f:
    for line in f:
        body = line.rstrip("\\n")
        sys.stdout.write(body[:n] + t + body[n:] + line[len(body):] if body else line)
"""


def commands(cli, position, path, output_path, expected_path):
    """Each tool's command for inserting INSERTION at `position` into every line of `path`; the
    one with -o writes `output_path` itself, the others standard output. `expected_path` holds
    what they must write, for cat to copy.

    The peers count code points: GNU sed and gawk in the UTF-8 locale, perl with -CSDA, python
    with text files. mawk counts bytes, so it is only right where no multi-byte character comes
    before the insertion point.
    """
    n = max(position - 1, 0)
    assert n > 0, "the sed script below needs a position of 2 or more"
    tools = {
        "morvelin-cli": [cli, "-p", str(position), "-i", INSERTION, path],
        "morvelin-cli -o": [cli, "-p", str(position), "-i", INSERTION, "-o", output_path, path],
        "morvelin-cli --code-points": [cli, "--code-points", "-p", str(position), "-i", INSERTION,
                                       path],
        "cat": ["cat", path],
        "cat (output)": ["cat", expected_path],
        "dd": ["dd", "if=" + path, "bs=256K", "status=none"],
        "sed": ["sed", SED_SCRIPT.format(n=n, t=INSERTION), path],
        "gawk": ["gawk", "-v", "t=" + INSERTION, AWK_SCRIPT.format(n=n), path],
        "mawk": ["mawk", "-v", "t=" + INSERTION, AWK_SCRIPT.format(n=n), path],
        "perl": ["perl", "-CSDA", "-lpe", PERL_SCRIPT, str(n), INSERTION, path],
        "python3": [sys.executable, "-c", PYTHON_SCRIPT, str(n), INSERTION, path],
    }
    return {name: argv for name, argv in tools.items() if shutil.which(argv[0])}


def run(argv, output_path):
    """Runs one command with its output in `output_path`; returns (wall, cpu) seconds.

    The clock starts before the output is opened, as `time cat in > out` in a shell counts the
    redirection: truncating the last run's output frees its pages, which -o pays for in the
    rename that replaces that output, so both ways of writing must be charged for it."""
    start = time.perf_counter()
    with open(os.devnull if "-o" in argv else output_path, "wb") as output:
        process = subprocess.Popen(argv, stdout=output, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{argv[0]} failed with status {process.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("inputs")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.environ["LC_ALL"] = "C.UTF-8"

    if os.stat(args.inputs).st_dev == os.stat(args.data).st_dev:
        print("  the inputs and outputs share a file system: cat copies inside the kernel")
    mismatched = []
    for input_name in INPUTS:
        path = os.path.join(args.inputs, input_name)
        size_mb = os.path.getsize(path) / 1e6
        for label, position in POSITIONS.items():
            output_path = os.path.join(args.data, "out.txt")
            # Beside the inputs, on their file system, as cat reads an input.
            expected_path = os.path.join(args.inputs, "expected.txt")
            tools = commands(args.cli, position, path, output_path, expected_path)
            reference_path = os.path.join(args.data, "reference.txt")
            run(tools["morvelin-cli"], reference_path)
            reference = read(reference_path)
            shutil.copyfile(reference_path, expected_path)
            run(tools["morvelin-cli --code-points"], reference_path)
            code_points_reference = read(reference_path)
            timed = {}
            notes = []
            for name, argv in tools.items():
                if name in FLOORS:
                    timed[name] = argv
                    continue
                run(argv, output_path)
                expected = reference if name in CLUSTER_TOOLS else code_points_reference
                if read(output_path) == expected:
                    timed[name] = argv
                else:
                    notes.append(f"{name}: output differs from morvelin-cli's, not timed")
                    if name != "mawk":
                        mismatched.append(f"{name} on {input_name}, position {position}")

            samples = {name: [] for name in timed}
            for _ in range(args.runs):
                for name, argv in timed.items():
                    samples[name].append(run(argv, output_path))
            wall = {name: statistics.median(s[0] for s in runs) for name, runs in samples.items()}
            cpu = {name: statistics.median(s[1] for s in runs) for name, runs in samples.items()}
            peers = [name for name in timed
                     if name not in FLOORS and not name.startswith("morvelin")]
            fastest_peer = min(peers, key=wall.get) if peers else None

            print(f"\n{input_name} ({size_mb:.1f} MB, 1,000,000 lines), position {position}"
                  f" ({label}), insertion {INSERTION!r}, median of {args.runs} runs")
            print(f"{'tool':<28}{'median s':>10}{'MB/s':>9}{'x cat':>8}{'x cat out':>11}"
                  f"{'x dd':>7}{'x fastest peer':>16}{'CPU s':>8}")
            for name in sorted(timed, key=wall.get):
                to_peer = f"{wall[name] / wall[fastest_peer]:.2f}" if fastest_peer else "-"
                to_dd = f"{wall[name] / wall['dd']:.2f}" if "dd" in wall else "-"
                print(f"{name:<28}{wall[name]:>10.3f}{size_mb / wall[name]:>9.0f}"
                      f"{wall[name] / wall['cat']:>8.2f}"
                      f"{wall[name] / wall['cat (output)']:>11.2f}{to_dd:>7}{to_peer:>16}"
                      f"{cpu[name]:>8.3f}")
            if code_points_reference != reference:
                notes.append("the peers and --code-points count code points and cut clusters;"
                             " checked against morvelin-cli --code-points")
            for note in notes:
                print("  " + note)
            os.remove(output_path)
            os.remove(reference_path)
            os.remove(expected_path)

    check_memory(args.cli, args.inputs)

    if mismatched:
        sys.exit("peers that count code points disagree with morvelin-cli: " +
                 "; ".join(mismatched))


def peak_resident_mb(pid):
    """The high-water mark of the process's resident memory so far, or None once it has ended.

    Read from /proc because a child's rusage also counts what its parent had resident when it
    was started, here the Python interpreter."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def stream_through_cli(cli, feeder, position):
    """Pipes the output of the shell command `feeder` through morvelin-cli into wc -c.
    Returns (output bytes, peak resident MB of morvelin-cli, seconds)."""
    start = time.perf_counter()
    feed = subprocess.Popen(feeder, shell=True, stdout=subprocess.PIPE)
    cli_process = subprocess.Popen([cli, "-p", str(position), "-i", INSERTION],
                                   stdin=feed.stdout, stdout=subprocess.PIPE)
    count = subprocess.Popen(["wc", "-c"], stdin=cli_process.stdout, stdout=subprocess.PIPE)
    feed.stdout.close()
    cli_process.stdout.close()
    peak = 0.0
    while cli_process.poll() is None:
        peak = max(peak, peak_resident_mb(cli_process.pid) or 0.0)
        time.sleep(0.02)
    output_bytes = int(count.communicate()[0])
    feed.wait()
    if cli_process.returncode != 0:
        sys.exit("morvelin-cli failed")
    return output_bytes, peak, time.perf_counter() - start


def check_memory(cli, inputs):
    """Streams more than 2 GiB through morvelin-cli, once as short lines and once as a single
    line, and checks that its resident memory stays under 64 MB."""
    print("\nMemory: more than 2 GiB piped through morvelin-cli")
    insertion_size = len(INSERTION.encode())
    lines_path = os.path.join(inputs, "cyrillic.txt")
    with open(lines_path, "rb") as f:
        content = f.read()
    non_empty = sum(1 for line in content.split(b"\n")[:-1] if line)
    copies = 2**31 // len(content) + 1
    line_bytes = 2**31 + 1
    cases = [
        (f"{copies * 1_000_000:,} lines, {copies * len(content) / 2**30:.2f} GiB, position 3",
         f"cat {' '.join([lines_path] * copies)}", 3,
         copies * (len(content) + non_empty * insertion_size)),
        (f"one line of {line_bytes / 2**30:.2f} GiB, position 1,000,000,000",
         f"perl -e 'print \"a\" x 1048576 for 1..2048; print \"a\"'", 1_000_000_000,
         line_bytes + insertion_size),
    ]
    failed = False
    for label, feeder, position, expected in cases:
        output_bytes, peak, seconds = stream_through_cli(cli, feeder, position)
        right = output_bytes == expected
        failed = failed or not right or peak >= 64
        print(f"  {label}: peak resident {peak:.1f} MB, {seconds:.1f} s, "
              f"output size {'as expected' if right else 'WRONG'}")
    if failed:
        sys.exit("morvelin-cli did not stream the input in bounded memory")


if __name__ == "__main__":
    main()
