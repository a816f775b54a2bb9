// Times the web page's file path in headless Chromium and Firefox ESR against the browser's own
// floor and morvelin-cli on the same files, and sends a gigabyte through the page while watching
// the memory of every process of the browser. Run by bench/web/run, which builds both and writes
// the inputs first:
//
//   node bench/web/page_bench.mjs PAGE MORVELIN_CLI DATA_DIR RUNS [GIGABYTE_FILE]
//
// The floor is what no page can go below: the browser reading the file with File.stream() in a
// worker and writing the same bytes into its own storage, the storage the page writes its result
// into (the origin private file system through a synchronous handle, or for a page from disk in
// Chromium, which refuses it there, the cache storage). The page's time runs from the click on
// «Обработать» until the status line says the result is stored and offered. morvelin-cli runs as
// `morvelin-cli -p 3 -i '[Ж]' FILE -o OUT`, process start included, its output on the same tmpfs
// as the inputs. The three alternate within each run, so that a busy machine slows each alike,
// and each ratio is the median of the runs' own ratios.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "../../tests/web/browsers.mjs";

const [pagePath, cliPath, data, runsText, gigabyteFile] = process.argv.slice(2);
const runs = Number(runsText);
const kInputs = ["ascii.txt", "cyrillic.txt", "clusters.txt"];
const kPosition = "3";
const kInsertion = "[Ж]";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const megabytes = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

// FNV-1a over a file's bytes, to hold the page's output to morvelin-cli's without reading either
// whole.
function fileHash(file) {
  let hash = 0x811c9dc5;
  const buffer = Buffer.alloc(1 << 20);
  const descriptor = fs.openSync(file, "r");
  for (let read; (read = fs.readSync(descriptor, buffer)) > 0;) {
    for (let i = 0; i < read; ++i) hash = Math.imul(hash ^ buffer[i], 0x01000193) >>> 0;
  }
  fs.closeSync(descriptor);
  return hash;
}

function runCli(input, output) {
  const start = process.hrtime.bigint();
  const run = spawnSync(cliPath, ["-p", kPosition, "-i", kInsertion, input, "-o", output]);
  if (run.status !== 0) throw new Error(`morvelin-cli failed: ${run.stderr}`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// The page from a server of this process, as from any static host.
function serve() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    fs.createReadStream(pagePath).pipe(response);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/Morvelin.html`, server }),
    ),
  );
}

// One run of the page on `input`: the seconds from the click until the result is stored and
// offered, timed by the page's own clock. Chromium's choice of a file to save into, which no one
// can make here, is taken away, so that the result is offered for download as in Firefox.
async function runPage(page, input) {
  await page.evaluate(() => delete window.showSaveFilePicker);
  await page.click("#clear");
  await page.fill("#position", kPosition);
  await page.fill("#insertion", kInsertion);
  await page.setFile("#file", input);
  await page.evaluate(() => {
    const clock = (window.clock = { start: 0, end: 0 });
    const status = document.querySelector("#status");
    const observer = new MutationObserver(() => {
      if (status.textContent !== "Информация обработана") return;
      clock.end = performance.now();
      observer.disconnect();
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
    document
      .querySelector("#process")
      .addEventListener("click", () => void (clock.start = performance.now()), {
        capture: true,
        once: true,
      });
  });
  await page.click("#process");
  await page.until(
    () => !document.querySelector("#error").hidden || window.clock.end !== 0,
    undefined,
    3600,
  );
  if (await page.shown("#error")) throw new Error(await page.text("#error"));
  return page.evaluate(() => (window.clock.end - window.clock.start) / 1000);
}

// Saves the page's result through the browser's download, checks it against morvelin-cli's and
// removes it.
async function checkDownload(page, expected, what) {
  const saved = (await page.download("#save")).file;
  const same =
    fs.statSync(saved).size === fs.statSync(expected).size &&
    fileHash(saved) === fileHash(expected);
  fs.rmSync(saved);
  if (!same) throw new Error(`the page's output of ${what} differs from morvelin-cli's`);
}

// The floor: a worker reads the file with File.stream() and writes what it reads into the
// storage the page would use, through the same kind of handle and in writes of the same size;
// the stored copy is removed after.
async function floor(page, input) {
  await page.setFile("#file", input);
  const seconds = await page.evaluate(async () => {
    const code = `self.onmessage = async ({ data: file }) => {
      try {
        self.postMessage(await copy(file));
      } catch (error) {
        self.postMessage(String(error));
      }
    };
    const copy = async (file) => {
      let write, finish;
      const start = performance.now();
      try {
        const folder = await navigator.storage.getDirectory();
        const handle = await folder.getFileHandle("floor", { create: true });
        const access = await handle.createSyncAccessHandle();
        access.truncate(0);
        // In writes of a megabyte, as the page makes them: each write is a call into the
        // browser, which costs more for the chunks of a stream.
        const piece = new Uint8Array(1 << 20);
        let at = 0;
        let filled = 0;
        write = (chunk) => {
          while (chunk.length) {
            const taken = chunk.subarray(0, piece.length - filled);
            piece.set(taken, filled);
            filled += taken.length;
            chunk = chunk.subarray(taken.length);
            if (filled === piece.length) {
              at += access.write(piece, { at });
              filled = 0;
            }
          }
        };
        finish = async () => {
          access.write(piece.subarray(0, filled), { at });
          access.flush();
          access.close();
          await handle.getFile();
          await folder.removeEntry("floor");
        };
      } catch {
        const cache = await caches.open("floor");
        let controller;
        const body = new ReadableStream({ start: (c) => void (controller = c) },
          new ByteLengthQueuingStrategy({ highWaterMark: 8 << 20 }));
        const stored = cache.put("https://floor.invalid/", new Response(body));
        write = (chunk) => controller.enqueue(chunk.slice());
        finish = async () => {
          controller.close();
          await stored;
          await (await cache.match("https://floor.invalid/")).blob();
          await caches.delete("floor");
        };
      }
      // The fastest way the browser reads a file: into the same memory each time.
      const reader = file.stream().getReader({ mode: "byob" });
      let memory = new ArrayBuffer(1 << 20);
      for (;;) {
        const { done, value } = await reader.read(new Uint8Array(memory));
        if (done) break;
        write(value);
        memory = value.buffer;
      }
      await finish();
      return (performance.now() - start) / 1000;
    };`;
    const worker = new Worker(URL.createObjectURL(new Blob([code])));
    const seconds = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data);
      worker.postMessage(document.querySelector("#file").files[0]);
    });
    worker.terminate();
    return seconds;
  });
  if (typeof seconds !== "number") throw new Error(`the floor failed: ${seconds}`);
  return seconds;
}

const cell = (value, width = 10) => value.toFixed(3).padStart(width);

async function timeInputs(browser, url, where) {
  const page = await browser.newPage(url);
  console.log(`\n${where}: median of ${runs} runs, seconds; ratios are medians of each run's`);
  const columns = ["cli -o", "floor", "page", "page/floor", "page/cli", "floor/cli"];
  console.log(
    `${"input".padEnd(13)}${"size".padStart(9)}${columns.map((c) => c.padStart(11)).join("")}`,
  );
  for (const name of kInputs) {
    const input = path.join(data, name);
    const expected = path.join(data, `expected-${name}`);
    const times = { cli: [], floor: [], page: [] };
    for (let run = 0; run < runs; ++run) {
      times.cli.push(runCli(input, expected));
      times.floor.push(await floor(page, input));
      times.page.push(await runPage(page, input));
      if (run === 0) await checkDownload(page, expected, name);
    }
    const ratio = (a, b) => median(times[a].map((value, i) => value / times[b][i]));
    const cells = [median(times.cli), median(times.floor), median(times.page)].map((v) =>
      cell(v, 11),
    );
    cells.push(
      ...[ratio("page", "floor"), ratio("page", "cli"), ratio("floor", "cli")].map((v) =>
        cell(v, 11),
      ),
    );
    console.log(
      `${name.padEnd(13)}${megabytes(fs.statSync(input).size).padStart(9)}${cells.join("")}`,
    );
  }
}

// The processes of the browser: its own and all it started, by process id, with their kind.
function processTree(rootPid) {
  const children = new Map();
  for (const pid of fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const parent = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
      children.set(parent, [...(children.get(parent) ?? []), pid]);
    } catch {
      // A process that ended meanwhile.
    }
  }
  const tree = new Map();
  const add = (pid) => {
    let kind;
    try {
      // Chromium rewrites its processes' command lines into one string.
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " ").trim();
      kind =
        /--type=(\S+)/.exec(command)?.[1] ??
        /-contentproc .*\s(\w+)$/.exec(command)?.[1] ??
        (/^\S*(chrom|firefox)/.test(command) ? "browser" : path.basename(command.split(" ")[0]));
    } catch {
      return;
    }
    tree.set(pid, kind);
    for (const child of children.get(pid) ?? []) add(child);
  };
  add(String(rootPid));
  return tree;
}

const kilobytes = (pid, field) => {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(status)[1]) * 1024;
  } catch {
    return 0;
  }
};

// The gigabyte through the page from `url`, and the result downloaded, with the resident memory
// of every process of the browser at the start and at its peak: the kernel's high-water mark of
// each, set back to the start first (clear_refs, as root), so that no peak falls between samples.
async function gigabyte(browser, url, where, expected) {
  const page = await browser.newPage(url);
  const rootPid = browser.browser.process().pid;
  const start = new Map();
  for (const pid of processTree(rootPid).keys()) {
    try {
      fs.writeFileSync(`/proc/${pid}/clear_refs`, "5");
    } catch {
      // Not ours to reset: its peak is its life's.
    }
    start.set(pid, kilobytes(pid, "VmRSS"));
  }
  // Processes the run starts are found as it goes.
  const seen = new Map(processTree(rootPid));
  const peaks = new Map();
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      for (const [pid, kind] of processTree(rootPid)) {
        seen.set(pid, kind);
        peaks.set(pid, Math.max(peaks.get(pid) ?? 0, kilobytes(pid, "VmHWM")));
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  })();
  const seconds = await runPage(page, gigabyteFile);
  await checkDownload(page, expected, "the gigabyte");
  sampling = false;
  await sampler;
  const rows = [...seen].map(([pid, kind]) => {
    const before = start.get(pid) ?? 0;
    return { pid, kind, before, peak: peaks.get(pid) ?? 0 };
  });
  const worst = Math.max(...rows.map((row) => row.peak - row.before));
  console.log(
    `${where}: ${seconds.toFixed(1)} s to the stored result; the largest growth of one ` +
      `process ${megabytes(worst)}`,
  );
  for (const { pid, kind, before, peak } of rows.sort((a, b) => b.peak - a.peak).slice(0, 6)) {
    console.log(
      `  ${pid.padStart(8)} ${kind.padEnd(16)} ${megabytes(before).padStart(10)} -> ${megabytes(peak).padStart(10)}`,
    );
  }
}

const served = await serve();
const fromDisk = pathToFileURL(path.resolve(pagePath)).href;
try {
  for (const name of ["chromium", "firefox"]) {
    const downloads = fs.mkdtempSync(path.join(data, `downloads-${name}-`));
    const browser = await launch(name, { downloads });
    try {
      const version = name === "chromium" ? "/usr/bin/chromium" : "/usr/bin/firefox-esr";
      console.log(`\n== ${spawnSync(version, ["--version"]).stdout.toString().trim()}`);
      await timeInputs(browser, served.url, "over HTTP");
      if (name === "chromium") await timeInputs(browser, fromDisk, "from disk (cache storage)");
      if (gigabyteFile) {
        const expected = path.join(data, "expected-gigabyte.txt");
        const cli = runCli(gigabyteFile, expected);
        console.log(
          `\n${megabytes(fs.statSync(gigabyteFile).size)}: morvelin-cli -o ${cli.toFixed(1)} s;` +
            " resident memory of the browser's processes, at the start -> at the peak" +
            " (the largest six), through the run and the download",
        );
        for (const [where, url] of [
          ["over HTTP", served.url],
          ["from disk", fromDisk],
        ]) {
          await gigabyte(browser, url, where, expected);
        }
        fs.rmSync(expected);
      }
    } finally {
      await browser.close();
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  }
} finally {
  served.server.close();
}
