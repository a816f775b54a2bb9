// The web page in Debian's Chromium and Firefox ESR, headless: the process cases the core's tests
// hold it to, files in every encoding byte for byte as morvelin-cli writes them, a streamed
// million lines, cancel, clear, copy, the keyboard and narrow screens, and that nothing but the
// page itself is ever requested.
//
//   MORVELIN_PAGE=build/wasm/web/Morvelin.html MORVELIN_CLI=build/native/cli/morvelin-cli \
//     node --test tests/web/page_test.mjs      (tests/web/run builds both and runs this)
//
// MORVELIN_BROWSERS=chromium (or firefox) runs the tests in one of the two.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { kBrowsers, launch } from "./browsers.mjs";

const root = path.resolve(import.meta.dirname, "../..");
const pagePath = path.resolve(process.env.MORVELIN_PAGE ?? "build/wasm/web/Morvelin.html");
const cliPath = path.resolve(process.env.MORVELIN_CLI ?? "build/native/cli/morvelin-cli");
const pageUrl = pathToFileURL(pagePath).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "morvelin-web-test-"));
after(() => fs.rmSync(work, { recursive: true }));

// tests/process_cases.tsv, as the core's tests read it.
function processCases() {
  const unescape = (field) =>
    field.replace(/\\(u\{([0-9A-Fa-f]+)\}|.)/g, (_, escape, code) =>
      code
        ? String.fromCodePoint(parseInt(code, 16))
        : ({ n: "\n", r: "\r", t: "\t" }[escape] ?? escape),
    );
  return fs
    .readFileSync(path.join(root, "tests/process_cases.tsv"), "utf8")
    .split("\n")
    .filter((line) => line !== "" && !line.startsWith("#"))
    .map((line) => {
      const [name, input, position, insertion, result] = line.split("\t").map(unescape);
      const fails = result.startsWith("!");
      return { name, input, position, insertion, result: fails ? result.slice(1) : result, fails };
    });
}

function cli(args, input) {
  return execFileSync(cliPath, [...args, input], { maxBuffer: 1 << 30 });
}

function write(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Clicks «Обработать» and waits until the run has ended, one way or another: an error, or the
// result offered, or with `streams`, the result written.
async function processAndWait(page, streams = false) {
  await page.click("#process");
  await page.until(
    (streams) =>
      !document.querySelector("#process").disabled &&
      (!document.querySelector("#error").hidden ||
        !document.querySelector("#save").hidden ||
        (streams && document.querySelector("#status").textContent === "Информация обработана")),
    streams,
  );
}

// Chromium writes a file's result as a stream into a file the user chooses before the run
// (showSaveFilePicker), which no test can choose. A test takes that away, so that the page offers
// the result for download as it does in Firefox, or stands in for the choice with a file of the
// page's own storage (the origin private file system, which needs a page from a web server),
// which holds "old" to begin with.
async function open(browser, url) {
  const page = await browser.newPage(url);
  await page.evaluate(() => delete window.showSaveFilePicker);
  return page;
}

async function saveToOwnFile(page) {
  await page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const file = await folder.getFileHandle("chosen.txt", { create: true });
    const writable = await file.createWritable();
    await writable.write("old");
    await writable.close();
    window.showSaveFilePicker = async ({ suggestedName }) => {
      window.suggestedName = suggestedName;
      return file;
    };
  });
}

// The SHA-256 of what the file of saveToOwnFile holds, and the name the page suggested for it.
function ownFile(page) {
  return page.evaluate(async () => {
    const folder = await navigator.storage.getDirectory();
    const file = await (await folder.getFileHandle("chosen.txt")).getFile();
    const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
    const hash = [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0"));
    return { hash: hash.join(""), suggestedName: window.suggestedName };
  });
}

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

async function setForm(page, { position, insertion, input = "" }) {
  await page.fill("#position", position);
  await page.fill("#insertion", insertion);
  await page.fill("#input", input);
}

// The million lines of the streaming test: Cyrillic words, letters with combining marks, flags,
// emoji with skin tones and ZWJ sequences, empty lines and lines of spaces; LF and CR LF breaks,
// and a last line without one.
function millionLines() {
  const words = ["слово", "и\u0306од", "🇷🇺", "👍🏽ок", "👨\u200D👩\u200D👧", "ab", "ёж", "  ", "x"];
  const lines = [];
  let state = 12345;
  for (let i = 0; i < 1_000_000; ++i) {
    state = (state * 1103515245 + 12345) % 2 ** 31;
    const line =
      state % 20 === 0 ? "" : words[state % words.length] + words[(state >> 8) % words.length];
    lines.push(line + (i === 999_999 ? "" : state % 3 === 0 ? "\r\n" : "\n"));
  }
  return Buffer.from(lines.join(""));
}

// Files in each encoding the program reads, with what is hardest to keep in each.
const kEncodingCases = [
  {
    name: "Utf8WithMarkAndCrLf",
    bytes: Buffer.from("\uFEFFслово\r\nи\u0306ог\r\n\r\nlast", "utf8"),
    encoding: "utf-8",
    args: ["-p", "2", "-i", "–"],
  },
  {
    name: "Utf8NotWellFormed",
    bytes: Buffer.from([0x61, 0xff, 0xd0, 0x0a, 0xe2, 0x82, 0x62, 0x0a]),
    encoding: "utf-8",
    args: ["-p", "2", "-i", "|"],
  },
  {
    // A surrogate pair, an unpaired surrogate, a last line without a break and an odd last byte.
    name: "Utf16LittleEndian",
    bytes: Buffer.concat([
      Buffer.from([0xff, 0xfe]),
      Buffer.from("ж😀z\n\uD800ab\r\nlast", "utf16le"),
      Buffer.from([0x41]),
    ]),
    encoding: "utf-8",
    args: ["-p", "2", "-i", "👍🏽"],
  },
  {
    // Reads end inside surrogate pairs, and the line longer than the core's buffers is written
    // in pieces that end inside characters.
    name: "Utf16AcrossReads",
    bytes: Buffer.concat([
      Buffer.from([0xff, 0xfe]),
      Buffer.from(
        Array.from({ length: 200_000 }, (_, i) => "😀ж🇷🇺".slice(0, 1 + (i % 7)) + "\n").join(""),
        "utf16le",
      ),
      Buffer.from("ж😀".repeat(300_000), "utf16le"),
    ]),
    encoding: "utf-8",
    args: ["-p", "2", "-i", "👨‍👩‍👧"],
  },
  {
    name: "Utf16BigEndian",
    bytes: Buffer.from(Buffer.from("\uFEFFслово\nи\u0306ог\n", "utf16le")).swap16(),
    encoding: "utf-8",
    args: ["-p", "2", "-i", "-"],
  },
  {
    name: "Cp1251",
    bytes: Buffer.from([0xf1, 0xeb, 0xee, 0xe2, 0xee, 0x0d, 0x0a, 0xff, 0xfe, 0x0a, 0x98, 0x41]),
    encoding: "cp1251",
    args: ["-e", "cp1251", "-p", "3", "-i", "Ж№"],
  },
];

// A page served over HTTP, as from any static host; the server records what is asked of it.
function serve() {
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    if (request.url !== "/Morvelin.html") {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    fs.createReadStream(pagePath).pipe(response);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/Morvelin.html`, asked, server }),
    ),
  );
}

for (const browserName of process.env.MORVELIN_BROWSERS?.split(",") ?? kBrowsers) {
  describe(browserName, () => {
    let browser;
    let served;
    before(async () => {
      browser = await launch(browserName);
      served = await serve();
    });
    after(async () => {
      await browser?.close();
      served?.server.close();
    });

    test("the process cases through the list box", async () => {
      const page = await open(browser, pageUrl);
      // A text box holds no CR: those cases are the files' below.
      for (const row of processCases().filter((row) => !row.input.includes("\r"))) {
        await page.click("#clear");
        await setForm(page, row);
        await processAndWait(page);
        if (row.fails) {
          // The window's error box, with its full stop; the status line keeps its text.
          assert.equal(await page.text("#error"), `${row.result}.`, row.name);
          assert.equal(await page.text("#status"), "Форма очищена", row.name);
          assert.equal(await page.shown("#save"), false, row.name);
        } else {
          assert.equal(await page.value("#output"), row.result, row.name);
          assert.equal(await page.text("#status"), "Информация обработана", row.name);
          assert.equal(await page.shown("#error"), false, row.name);
        }
      }
      // As the window, a list of empty lines needs no position, and where the position fails the
      // output box keeps the empty lines in front of the first line of text.
      await page.click("#clear");
      await setForm(page, { position: "abc", insertion: "X", input: "\n\n" });
      await processAndWait(page);
      assert.equal(await page.value("#output"), "\n\n");
      assert.equal(await page.text("#status"), "Информация обработана");
      assert.equal(await page.shown("#error"), false);
      await setForm(page, { position: "abc", insertion: "X", input: "\n\nab\ncd\n" });
      await processAndWait(page);
      assert.equal(await page.value("#output"), "\n\n");
      assert.equal(await page.text("#error"), "'abc' is not a valid integer value.");
      assert.equal(await page.text("#status"), "Информация обработана");
    });

    test("the process cases through files, byte for byte", async () => {
      const page = await open(browser, pageUrl);
      for (const row of processCases()) {
        await page.click("#clear");
        await setForm(page, { position: row.position, insertion: row.insertion });
        await page.setFile("#file", write(`${row.name}.txt`, row.input));
        await processAndWait(page);
        if (row.fails) {
          assert.equal(await page.text("#error"), `${row.result}.`, row.name);
        } else {
          const saved = fs.readFileSync((await page.download("#save")).file);
          assert.equal(saved.toString("utf8"), row.result, row.name);
        }
      }
    });

    test("files in every encoding come out as morvelin-cli writes them", async () => {
      const page = await open(browser, pageUrl);
      for (const { name, bytes, encoding, args } of kEncodingCases) {
        const file = write(`${name}.txt`, bytes);
        await page.click("#clear");
        await setForm(page, { position: args.at(-3), insertion: args.at(-1) });
        await page.setFile("#file", file);
        await page.evaluate((value) => {
          document.querySelector("#encoding").value = value;
        }, encoding);
        await processAndWait(page);
        const saved = await page.download("#save");
        assert.equal(saved.name, `${name}-результат.txt`);
        assert.deepEqual(fs.readFileSync(saved.file), cli(args, file), name);
      }
    });

    test("an insertion that cp1251 cannot hold is refused", async () => {
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "1", insertion: "ж😀" });
      await page.setFile("#file", write("cp1251.txt", Buffer.from([0xe6, 0x0a])));
      await page.evaluate(() => {
        document.querySelector("#encoding").value = "cp1251";
      });
      await processAndWait(page);
      assert.equal(
        await page.text("#error"),
        "В кодировке Windows-1251 нет символа «😀» (U+1F600) из поля «Что добавляем».",
      );
      assert.equal(await page.shown("#save"), false);
    });

    test("a million lines stream through as morvelin-cli writes them", async () => {
      const file = write("million.txt", millionLines());
      const expected = cli(["-p", "3", "-i", "[Ж]"], file);
      const streams = browserName === "chromium";
      const page = await open(browser, streams ? served.url : pageUrl);
      if (streams) await saveToOwnFile(page);
      await setForm(page, { position: "3", insertion: "[Ж]" });
      await page.setFile("#file", file);
      await processAndWait(page, streams);
      if (streams) {
        const saved = await ownFile(page);
        assert.equal(saved.hash, sha256(expected), "the same bytes");
        assert.equal(saved.suggestedName, "million-результат.txt");
        assert.match(await page.text("#summary"), /записан в файл «chosen\.txt»/);
        assert.equal(await page.shown("#save"), false);
      } else {
        const saved = fs.readFileSync((await page.download("#save")).file);
        assert.equal(sha256(saved), sha256(expected), "the same bytes");
      }
      // The output box holds the first lines, and says how many there are in all.
      const shown = await page.value("#output");
      assert.equal(shown.split("\n").length, 1001);
      assert.ok(expected.toString("utf8").replaceAll("\r\n", "\n").startsWith(shown));
      assert.match(await page.text("#summary"), /^Показано строк: 1\s000 из 1\s000\s000\./);
    });

    test("a cancelled run ends at once and offers nothing", async () => {
      // 256 MB that take no disk: more than a moment's work, and done well within the wait below
      // if the run were not ended.
      const file = path.join(work, "large.txt");
      fs.closeSync(fs.openSync(file, "w"));
      fs.truncateSync(file, 2 ** 28);
      const streams = browserName === "chromium";
      const page = await open(browser, streams ? served.url : pageUrl);
      if (streams) await saveToOwnFile(page);
      await setForm(page, { position: "1", insertion: ">" });
      await page.setFile("#file", file);
      await page.click("#process");
      await page.until(() => document.querySelector("#progress").value > 0);
      await page.click("#cancel");
      assert.equal(await page.text("#status"), "Обработка отменена");
      assert.equal(await page.shown("#run"), false);
      await new Promise((resolve) => setTimeout(resolve, 3000));
      assert.equal(await page.shown("#save"), false);
      assert.equal(await page.value("#output"), "");
      if (streams) {
        // The file the result was going into is as it was.
        assert.equal((await ownFile(page)).hash, sha256("old"));
      }
      // The next run has a worker of its own.
      await page.click("#drop-file");
      await setForm(page, { position: "2", insertion: "-", input: "ab" });
      await processAndWait(page);
      assert.equal(await page.value("#output"), "a-b");
    });

    test("clear empties the form", async () => {
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "1", insertion: ">", input: "a\nb" });
      await processAndWait(page);
      await page.setFile("#file", write("cleared.txt", "x\n"));
      await page.click("#clear");
      for (const field of ["#position", "#insertion", "#input", "#output", "#file"]) {
        assert.equal(await page.value(field), "", field);
      }
      assert.equal(await page.shown("#save"), false);
      assert.equal(await page.shown("#file-chosen"), false);
      assert.equal(await page.text("#status"), "Форма очищена");
    });

    test("copy puts the whole output box on the clipboard", async () => {
      const page = await open(browser, pageUrl);
      await page.evaluate(() => {
        window.copied = [];
        document.addEventListener("copy", (event) => {
          const box = event.target;
          window.copied.push(box.value.slice(box.selectionStart, box.selectionEnd));
        });
      });
      // An empty box copies nothing.
      await page.click("#copy");
      assert.deepEqual(await page.evaluate(() => window.copied), []);
      assert.equal(await page.text("#status"), "Информация скопирована в буфер");

      await setForm(page, { position: "2", insertion: "-", input: "ab\n\nйог\n" });
      await processAndWait(page);
      // Edited by hand, as the window's box may be.
      await page.fill("#output", `${await page.value("#output")}правка`);
      await page.click("#copy");
      assert.deepEqual(await page.evaluate(() => window.copied), ["a-b\n\nй-ог\nправка"]);
      assert.equal(await page.text("#status"), "Информация скопирована в буфер");
    });

    test("every field has its label, and Tab goes through the form in order", async () => {
      const page = await open(browser, pageUrl);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "ru");
      const unlabelled = await page.evaluate(() =>
        [...document.querySelectorAll("input, textarea, select")]
          .filter((field) => field.labels.length === 0)
          .map((field) => field.id),
      );
      assert.deepEqual(unlabelled, []);
      const order = [];
      for (let i = 0; i < 9; ++i) {
        await page.press("Tab");
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      assert.deepEqual(order, [
        "position",
        "insertion",
        "input",
        "file",
        "encoding",
        "process",
        "output",
        "copy",
        "clear",
      ]);
    });

    test("nothing runs off the side of a phone or of a page zoomed to 200%", async () => {
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "1", insertion: ">", input: "слово ".repeat(200) });
      // 320 pixels wide is a small phone, and a 640-pixel window at 200%.
      for (const width of [320, 640]) {
        await page.setViewport(width, 800);
        const overflow = await page.evaluate(
          () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
        );
        assert.equal(overflow, 0, `${width} pixels`);
      }
    });

    test("the page asks for nothing but itself, from disk or from a web server", async () => {
      for (const url of [pageUrl, served.url]) {
        const page = await open(browser, url);
        await setForm(page, { position: "2", insertion: "-" });
        await page.setFile("#file", write("network.txt", "слово\n"));
        await processAndWait(page);
        assert.equal(await page.value("#output"), "с-лово\n");
        const foreign = page.requests.filter(
          (requested) => requested !== url && !/^(blob|data):/.test(requested),
        );
        assert.deepEqual(foreign, [], url);
      }
      assert.deepEqual(
        served.asked.filter((asked) => asked !== "/Morvelin.html"),
        [],
      );
    });
  });
}
