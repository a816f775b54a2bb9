// Times the web page's file path in headless Chromium against morvelin-cli on the same files,
// and sends a gigabyte through the page while watching its memory. Run by bench/web/run, which
// builds both and writes the inputs first:
//
//   node bench/web/page_bench.mjs PAGE MORVELIN_CLI DATA_DIR RUNS [GIGABYTE_FILE]
//
// Each time runs from the click on «Обработать» until the result is in a file, what a user
// waits for. Chromium writes it as a stream into the file the user chose before the run; no one
// can choose in a headless browser, so the benchmark chooses a file of the page's own storage
// (the origin private file system, written by the same kind of stream, on disk in the profile).
// Without that choice, the page offers the result as a Blob for download, as Firefox does: timed
// until the browser has saved it. morvelin-cli runs as `morvelin-cli -p 3 -i '[Ж]' FILE -o OUT`,
// process start included, with its output on the same tmpfs as the downloads.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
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
// whole; the same function runs in the page.
function fnv1a(bytes, hash = 0x811c9dc5) {
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return hash;
}

function fileHash(file) {
  let hash = 0x811c9dc5;
  const buffer = Buffer.alloc(1 << 20);
  const descriptor = fs.openSync(file, "r");
  for (let read; (read = fs.readSync(descriptor, buffer)) > 0;) {
    hash = fnv1a(buffer.subarray(0, read), hash);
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

// The page from a server of this process: the page's own storage needs a web origin.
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

// Makes the page's choice of a file for the result fall on a file of its own storage, or takes
// the choice away, so that the page offers a Blob.
function chooseOwnFile(page, streams) {
  return page.evaluate((streams) => {
    if (!streams) {
      delete window.showSaveFilePicker;
      return;
    }
    window.showSaveFilePicker = async ({ suggestedName }) => {
      const folder = await navigator.storage.getDirectory();
      await folder.removeEntry(suggestedName).catch(() => {});
      window.savedName = suggestedName;
      return folder.getFileHandle(suggestedName, { create: true });
    };
  }, streams);
}

// The page's output in its own storage: its size and FNV-1a (the function above, written out
// again, as the page's policy lets no code be made from text), read as a stream; then removed.
function ownFile(page) {
  return page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const file = await (await folder.getFileHandle(window.savedName)).getFile();
    let hash = 0x811c9dc5;
    for await (const chunk of file.stream()) {
      for (const byte of chunk) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
    }
    await folder.removeEntry(window.savedName);
    return { size: file.size, hash };
  });
}

// One run of the page on `input`, through a stream into a file or through a Blob and a download:
// the seconds from the click until the file is whole, and the file's size and hash. The page
// times itself, from the click to the status line's «Информация обработана»; the download, which
// only the browser sees, is timed from here.
async function runPage(page, input, streams) {
  await page.click("#clear");
  await chooseOwnFile(page, streams);
  await page.fill("#position", kPosition);
  await page.fill("#insertion", kInsertion);
  await page.setFile("#file", input);
  await page.evaluate(() => {
    const clock = (window.clock = { start: 0, end: 0 });
    const status = document.querySelector("#status");
    const ended = () => {
      if (status.textContent !== "Информация обработана") return;
      clock.end = performance.now();
      observer.disconnect();
    };
    const observer = new MutationObserver(ended);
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
  const inPage = await page.evaluate(() => (window.clock.end - window.clock.start) / 1000);
  if (streams) return { seconds: inPage, ...(await ownFile(page)) };
  const start = performance.now();
  const saved = await page.download("#save");
  const seconds = inPage + (performance.now() - start) / 1000;
  const result = { seconds, size: fs.statSync(saved.file).size, hash: fileHash(saved.file) };
  fs.rmSync(saved.file);
  return result;
}

function sameAs(expected, result, what) {
  if (result.size !== fs.statSync(expected).size || result.hash !== fileHash(expected)) {
    throw new Error(`the page's output of ${what} differs from morvelin-cli's`);
  }
}

async function timeInputs(page) {
  console.log(`median of ${runs} runs; position ${kPosition}, insertion '${kInsertion}'`);
  console.log(
    "input          size      morvelin-cli s   page to file s   x cli   download s   x cli",
  );
  for (const name of kInputs) {
    const input = path.join(data, name);
    const expected = path.join(data, `expected-${name}`);
    const times = { cli: [], file: [], download: [] };
    for (let run = 0; run < runs; ++run) {
      times.cli.push(runCli(input, expected));
      for (const [key, streams] of [
        ["file", true],
        ["download", false],
      ]) {
        const result = await runPage(page, input, streams);
        sameAs(expected, result, name);
        times[key].push(result.seconds);
      }
    }
    const [cli, file, download] = [times.cli, times.file, times.download].map(median);
    console.log(
      `${name.padEnd(13)}${megabytes(fs.statSync(input).size).padStart(9)}` +
        `${cli.toFixed(3).padStart(17)}${file.toFixed(3).padStart(17)}` +
        `${(file / cli).toFixed(2).padStart(8)}${download.toFixed(3).padStart(13)}` +
        `${(download / cli).toFixed(2).padStart(8)}`,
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
    const kind = type === undefined ? "browser" : type === "renderer" ? "renderer" : "other";
    memory[kind] += resident;
  }
  return memory;
}

// The gigabyte through the page, both ways, with the memory before and at the peak.
async function gigabyte(page, profile, file) {
  const expected = path.join(data, "expected-gigabyte.txt");
  const cli = runCli(file, expected);
  console.log(
    `\n${megabytes(fs.statSync(file).size)} (${path.basename(file)}); ` +
      `morvelin-cli ${cli.toFixed(1)} s`,
  );
  console.log(
    "way              seconds   JS heap, before/peak   renderer, before/peak   browser, before/peak",
  );
  for (const [way, streams] of [
    ["to file", true],
    ["download", false],
  ]) {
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
    const result = await runPage(page, file, streams);
    sampling = false;
    await sampler;
    sameAs(expected, result, "the gigabyte");
    const pair = (key) => `${megabytes(before[key])} / ${megabytes(peak[key])}`.padStart(23);
    console.log(
      `${way.padEnd(13)}${result.seconds.toFixed(1).padStart(10)}` +
        `${pair("heap")}${pair("renderer")}${pair("browser")}`,
    );
  }
  fs.rmSync(expected);
}

// Downloads go to tmpfs, where the program writes; the profile, which holds the page's storage
// and what the browser keeps of a Blob beyond its memory, to disk, as a user's does.
const downloads = fs.mkdtempSync(path.join(data, "downloads-"));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "morvelin-bench-profile-"));
const served = await serve();
const browser = await launch("chromium", { downloads, profile });
try {
  console.log(spawnSync("/usr/bin/chromium", ["--version"]).stdout.toString().trim());
  const page = await browser.newPage(served.url);
  await timeInputs(page);
  if (gigabyteFile) await gigabyte(page, profile, gigabyteFile);
} finally {
  await browser.close();
  served.server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(downloads, { recursive: true, force: true });
}
