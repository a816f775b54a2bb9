// Times the web page's file path in headless Chromium against morvelin-cli on the same files,
// and sends a gigabyte through the page while watching its memory. Run by bench/web/run, which
// builds both and writes the inputs first:
//
//   node bench/web/page_bench.mjs PAGE MORVELIN_CLI DATA_DIR RUNS [GIGABYTE_FILE]
//
// Each time runs from the click on «Обработать» until the result is in a file, what a user
// waits for; "page ready" until the result is offered for download. Chromium writes it as a stream into the file the user chose before the run; no one
// can choose in a headless browser, so the benchmark chooses a file of the page's own storage
// (the origin private file system, written by the same kind of stream, on disk in the profile).
// Without that choice, the page offers the result as a Blob for download, as Firefox does: timed
// until the browser has saved it. morvelin-cli runs as `morvelin-cli -p 3 -i '[Ж]' FILE -o OUT`,
// process start included, with its output on the same tmpfs as the downloads. The floor is what
// the browser takes to read the file and keep it as a Blob, which no page can go below.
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
// the seconds from the click until the file is whole, and where a download went. The page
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
  if (streams) return { seconds: inPage };
  // The result offered for download.
  const start = performance.now();
  const saved = await page.download("#save");
  return { seconds: inPage + (performance.now() - start) / 1000, ready: inPage, saved: saved.file };
}

// Whether the output of a run of runPage is morvelin-cli's, read after the run and its clock.
async function sameAs(page, expected, result, what) {
  let output;
  if (result.saved) {
    output = { size: fs.statSync(result.saved).size, hash: fileHash(result.saved) };
    fs.rmSync(result.saved);
  } else {
    output = await ownFile(page);
  }
  if (output.size !== fs.statSync(expected).size || output.hash !== fileHash(expected)) {
    throw new Error(`the page's output of ${what} differs from morvelin-cli's`);
  }
}

// The floor of any page: the browser reading the file with File.stream() in a worker and keeping
// what it read as Blobs, as the page does with its result, with nothing done to the bytes.
async function floor(page, input) {
  await page.setFile("#file", input);
  return page.evaluate(async () => {
    const copy = `self.onmessage = async ({ data: file }) => {
      const start = performance.now();
      const blobs = [];
      for await (const chunk of file.stream()) blobs.push(new Blob([chunk]));
      new Blob(blobs);
      self.postMessage((performance.now() - start) / 1000);
    };`;
    const worker = new Worker(URL.createObjectURL(new Blob([copy])));
    const seconds = await new Promise((resolve) => {
      worker.onmessage = ({ data }) => resolve(data);
      worker.postMessage(document.querySelector("#file").files[0]);
    });
    worker.terminate();
    return seconds;
  });
}

async function timeInputs(page) {
  console.log(`median of ${runs} runs; position ${kPosition}, insertion '${kInsertion}'; seconds`);
  const columns = ["morvelin-cli", "floor", "page ready", "x floor", "to file", "x cli"];
  columns.push("download", "x cli");
  console.log(
    `${"input".padEnd(13)}${"size".padStart(9)}${columns.map((c) => c.padStart(13)).join("")}`,
  );
  for (const name of kInputs) {
    const input = path.join(data, name);
    const expected = path.join(data, `expected-${name}`);
    const times = { cli: [], floor: [], ready: [], file: [], download: [] };
    for (let run = 0; run < runs; ++run) {
      times.cli.push(runCli(input, expected));
      times.floor.push(await floor(page, input));
      const toFile = await runPage(page, input, true);
      await sameAs(page, expected, toFile, name);
      times.file.push(toFile.seconds);
      const downloaded = await runPage(page, input, false);
      await sameAs(page, expected, downloaded, name);
      times.ready.push(downloaded.ready);
      times.download.push(downloaded.seconds);
    }
    const m = Object.fromEntries(
      Object.entries(times).map(([key, values]) => [key, median(values)]),
    );
    const cells = [m.cli, m.floor, m.ready, m.ready / m.floor, m.file, m.file / m.cli];
    cells.push(m.download, m.download / m.cli);
    console.log(
      `${name.padEnd(13)}${megabytes(fs.statSync(input).size).padStart(9)}` +
        cells.map((value) => value.toFixed(3).padStart(13)).join(""),
    );
  }
}

// The resident memory of the browser started with `profile` and of the processes it started, by
// kind: the browser process itself, the renderers (the page, its worker and the core's memory
// among them), and the rest (the GPU, network and storage processes).
function chromiumMemory(profile) {
  const children = new Map();
  const commands = new Map();
  for (const pid of fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const parent = stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
      commands.set(pid, fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"));
      children.set(parent, [...(children.get(parent) ?? []), pid]);
    } catch {
      // A process that ended meanwhile.
    }
  }
  const memory = { browser: 0, renderer: 0, other: 0 };
  const add = (pid, kind) => {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      memory[kind] += Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) * 1024;
    } catch {
      return;
    }
    for (const child of children.get(pid) ?? []) {
      add(child, commands.get(child).includes("--type=renderer") ? "renderer" : "other");
    }
  };
  for (const [pid, command] of commands) {
    if (command.includes(profile) && !command.includes("--type=")) add(pid, "browser");
  }
  return memory;
}

// The gigabyte through the page, both ways, each in a page of its own, with the memory before and
// at the peak.
async function gigabyte(browser, url, profile, file) {
  const expected = path.join(data, "expected-gigabyte.txt");
  const cli = runCli(file, expected);
  console.log(
    `\n${megabytes(fs.statSync(file).size)} (${path.basename(file)}); ` +
      `morvelin-cli ${cli.toFixed(1)} s`,
  );
  console.log(
    "way           seconds  page's JS heap, before/peak  renderers, before/peak" +
      "   browser, before/peak",
  );
  for (const [way, streams] of [
    ["to file", true],
    ["download", false],
  ]) {
    const page = await browser.newPage(url);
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
    await sameAs(page, expected, result, "the gigabyte");
    await page.page.close();
    const pair = (key, width) =>
      `${megabytes(before[key])} / ${megabytes(peak[key])}`.padStart(width);
    console.log(
      `${way.padEnd(10)}${result.seconds.toFixed(1).padStart(10)}` +
        `${pair("heap", 29)}${pair("renderer", 24)}${pair("browser", 23)}`,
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
  await page.page.close();
  if (gigabyteFile) await gigabyte(browser, served.url, profile, gigabyteFile);
} finally {
  await browser.close();
  served.server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(downloads, { recursive: true, force: true });
}
