// Times the web page's file path in headless Chromium against morvelin-cli on the same files,
// and sends a gigabyte through the page while watching its memory. Run by bench/web/run, which
// builds both and writes the inputs first:
//
//   node bench/web/page_bench.mjs PAGE MORVELIN_CLI DATA_DIR RUNS [GIGABYTE_FILE]
//
// The page's time runs from the click on «Обработать» until the result is offered ("ready"),
// and on until the browser has saved it as a file ("saved"): what a user waits for. The
// program's time is `morvelin-cli -p 3 -i '[Ж]' FILE -o OUT`, process start included, with the
// output on the same tmpfs as the page's.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "../../tests/web/browsers.mjs";

const [pagePath, cliPath, data, runsText, gigabyteFile] = process.argv.slice(2);
const runs = Number(runsText);
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const kInputs = ["ascii.txt", "cyrillic.txt", "clusters.txt"];
const kPosition = "3";
const kInsertion = "[Ж]";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const seconds = (value) => value.toFixed(3).padStart(9);
const megabytes = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

function runCli(input, output) {
  const start = process.hrtime.bigint();
  const run = spawnSync(cliPath, ["-p", kPosition, "-i", kInsertion, input, "-o", output]);
  if (run.status !== 0) throw new Error(`morvelin-cli failed: ${run.stderr}`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// One run of the page on `input`: the seconds until the result is offered and until it is saved,
// and where it was saved.
async function runPage(page, input) {
  await page.click("#clear");
  await page.fill("#position", kPosition);
  await page.fill("#insertion", kInsertion);
  await page.setFile("#file", input);
  // The clock runs in the page, from the click to the link that offers the result.
  await page.evaluate(() => {
    window.benchStart = null;
    document.querySelector("#process").addEventListener(
      "click",
      () => {
        window.benchStart = performance.now();
      },
      { once: true, capture: true },
    );
  });
  await page.click("#process");
  await page.until(() => !document.querySelector("#save").hidden, undefined, 3600);
  const ready = await page.evaluate(() => (performance.now() - window.benchStart) / 1000);
  const saving = performance.now();
  const saved = await page.download("#save");
  return { ready, saved: ready + (performance.now() - saving) / 1000, file: saved.file };
}

async function timeInputs(browser) {
  console.log(`median of ${runs} runs; position ${kPosition}, insertion '${kInsertion}'`);
  console.log(
    "input          size      morvelin-cli s   page ready s   page saved s   x ready   x saved",
  );
  const page = await browser.newPage(pageUrl);
  for (const name of kInputs) {
    const input = path.join(data, name);
    const expected = path.join(data, `expected-${name}`);
    const native = [];
    const ready = [];
    const saved = [];
    for (let run = 0; run < runs; ++run) {
      native.push(runCli(input, expected));
      const timed = await runPage(page, input);
      ready.push(timed.ready);
      saved.push(timed.saved);
      if (!fs.readFileSync(timed.file).equals(fs.readFileSync(expected))) {
        throw new Error(`the page's output of ${name} differs from morvelin-cli's`);
      }
      fs.rmSync(timed.file);
    }
    const [cli, pageReady, pageSaved] = [native, ready, saved].map(median);
    console.log(
      `${name.padEnd(13)}${megabytes(fs.statSync(input).size).padStart(9)}` +
        `${seconds(cli).padStart(17)}${seconds(pageReady).padStart(15)}` +
        `${seconds(pageSaved).padStart(15)}${(pageReady / cli).toFixed(2).padStart(10)}` +
        `${(pageSaved / cli).toFixed(2).padStart(10)}`,
    );
  }
}

// The resident memory of Chromium's processes that run with `profile`, by kind: the browser
// itself, the page's renderer (the page, its worker and the core's memory), and the rest.
function chromiumMemory(profile) {
  const memory = { browser: 0, renderer: 0, other: 0 };
  for (const pid of fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    let command;
    let status;
    try {
      command = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
      status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    } catch {
      continue;
    }
    if (!command.some((arg) => arg.includes(profile))) continue;
    const resident = Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1] ?? 0) * 1024;
    const type = command.find((arg) => arg.startsWith("--type="))?.slice(7);
    memory[type === undefined ? "browser" : type === "renderer" ? "renderer" : "other"] +=
      resident;
  }
  return memory;
}

async function gigabyte(browser, profile, file) {
  const page = await browser.newPage(pageUrl);
  const sample = async () => ({
    ...chromiumMemory(profile),
    heap: await page.evaluate(() => performance.memory.usedJSHeapSize),
  });
  const before = await sample();
  const peak = { ...before };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const now = await sample();
      for (const key of Object.keys(peak)) peak[key] = Math.max(peak[key], now[key]);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
  const timed = await runPage(page, file);
  sampling = false;
  await sampler;
  const native = runCli(file, `${timed.file}.cli`);
  const same =
    spawnSync("cmp", ["-s", timed.file, `${timed.file}.cli`]).status === 0 ? "yes" : "NO";
  const size = fs.statSync(file).size;
  console.log(
    `\n${megabytes(size)} (${path.basename(file)}) through the page: ready in ` +
      `${timed.ready.toFixed(1)} s, saved in ${timed.saved.toFixed(1)} s ` +
      `(morvelin-cli ${native.toFixed(1)} s); the same bytes as morvelin-cli: ${same}`,
  );
  console.log("memory                     before      peak");
  const rows = [
    ["page's JavaScript heap", "heap"],
    ["renderer (page, worker)", "renderer"],
    ["browser process", "browser"],
    ["other processes", "other"],
  ];
  for (const [label, key] of rows) {
    const [was, most] = [before[key], peak[key]].map((bytes) => megabytes(bytes).padStart(10));
    console.log(`${label.padEnd(24)}${was}${most}`);
  }
  fs.rmSync(timed.file, { force: true });
  fs.rmSync(`${timed.file}.cli`, { force: true });
}

// Saved where the program writes, on tmpfs; the profile, where the browser keeps what does not
// fit in its memory, on disk, as a user's is.
const downloads = fs.mkdtempSync(path.join(data, "downloads-"));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "morvelin-bench-profile-"));
const browser = await launch("chromium", { downloads, profile });
try {
  console.log(spawnSync("/usr/bin/chromium", ["--version"]).stdout.toString().trim());
  await timeInputs(browser);
  if (gigabyteFile) await gigabyte(browser, profile, gigabyteFile);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(downloads, { recursive: true, force: true });
}
