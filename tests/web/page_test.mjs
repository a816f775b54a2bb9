// The web page in Debian's Chromium and Firefox ESR, headless: the process cases the core's tests
// hold it to, files in every encoding byte for byte as morvelin-cli writes them, a streamed
// million lines, a user's files left untouched by whatever ends a run early, the result saved
// over its own input, copy, the counts, the messages, the keyboard and narrow screens, and that
// nothing but the page itself is ever requested.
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
import { fileURLToPath, pathToFileURL } from "node:url";
import { kBrowsers, launch } from "./browsers.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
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
  const file = path.resolve(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// A file of `size` bytes of NUL that takes no disk: one line, as long as the file.
function sparse(name, size) {
  const file = path.join(work, name);
  fs.closeSync(fs.openSync(file, "w"));
  fs.truncateSync(file, size);
  return file;
}

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// Every file in a folder, with the SHA-256 of what it holds.
const folderState = (folder) =>
  Object.fromEntries(
    fs.readdirSync(folder).map((name) => [name, sha256(fs.readFileSync(path.join(folder, name)))]),
  );

// Whether the run that «Обработать» started has ended, one way or another.
const runEnded = () =>
  document.querySelector("#process").getAttribute("aria-disabled") !== "true" &&
  document.querySelector("#run").hidden;

async function processAndWait(page) {
  await page.click("#process");
  await page.until(runEnded);
}

// Chromium saves a result into a file the user chooses (showSaveFilePicker), which no test can
// choose: a test that does not stand in for the choice takes it away, so that the page offers the
// result for download as it does in Firefox.
async function open(browser, url) {
  const page = await browser.newPage(url);
  await page.evaluate(() => delete window.showSaveFilePicker);
  return page;
}

async function setForm(page, { position, insertion, input = "" }) {
  await page.fill("#position", position);
  await page.fill("#insertion", insertion);
  await page.fill("#input", input);
}

// The results the page keeps in the browser's storage: their names, in the private file system
// and in the cache storage, where the browser gives either to the page.
function storedResults(page) {
  return page.evaluate(async () => {
    const names = [];
    try {
      for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
    } catch {
      // None there for a page from disk in Chromium.
    }
    names.push(...(await caches.keys()));
    return names.filter((name) => name.startsWith("morvelin-result-"));
  });
}

// Waits until the browser's storage holds no result but those in `kept`, the results of other
// pages, which stay open: the page removes its own in its worker, after it has moved on.
async function untilNoneStoredBut(page, kept) {
  const end = Date.now() + 10_000;
  let stored;
  while ((stored = await storedResults(page)).some((name) => !kept.includes(name))) {
    if (Date.now() > end) throw new Error(`still stored: ${stored}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Records what the page puts on the clipboard, in place of the browser's clipboard, which a
// headless browser does not share.
function recordClipboard(page) {
  return page.evaluate(() => {
    window.copied = [];
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: async (text) => void window.copied.push(text) },
    });
  });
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
    let downloads;
    before(async () => {
      downloads = fs.mkdtempSync(path.join(work, `${browserName}-downloads-`));
      browser = await launch(browserName, { downloads });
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
          // The window's message is English; the page says the same in Russian.
          assert.ok(row.result.includes(`'${row.position}'`), row.name);
          const what = row.position === "" ? "поле пустое" : `«${row.position}» — не целое число`;
          assert.equal(
            await page.text("#error"),
            `Номер символа нужно указать целым числом; ${what}.`,
            row.name,
          );
          assert.equal(await page.text("#status"), "Обработка не удалась", row.name);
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
      await setForm(page, { position: "", insertion: "X", input: "\n\nab\ncd\n" });
      await processAndWait(page);
      assert.equal(await page.value("#output"), "\n\n");
      assert.equal(
        await page.text("#error"),
        "Номер символа нужно указать целым числом; поле пустое.",
      );
    });

    test("the process cases through files, byte for byte", async () => {
      const page = await open(browser, pageUrl);
      for (const row of processCases()) {
        await page.click("#clear");
        await setForm(page, { position: row.position, insertion: row.insertion });
        await page.setFile("#file", write(`${row.name}.txt`, row.input));
        await processAndWait(page);
        if (row.fails) {
          assert.match(await page.text("#error"), /^Номер символа нужно указать/, row.name);
        } else {
          const saved = await page.download("#save");
          assert.equal(fs.readFileSync(saved.file, "utf8"), row.result, row.name);
          fs.rmSync(saved.file);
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
        fs.rmSync(saved.file);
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
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "3", insertion: "[Ж]" });
      await page.setFile("#file", file);
      await processAndWait(page);
      const saved = await page.download("#save");
      assert.equal(sha256(fs.readFileSync(saved.file)), sha256(expected), "the same bytes");
      fs.rmSync(saved.file);
      // The output box holds the first lines, and says how many there are in all.
      const shown = await page.value("#output");
      assert.equal(shown.split("\n").length, 1001);
      assert.ok(expected.toString("utf8").replaceAll("\r\n", "\n").startsWith(shown));
      assert.match(await page.text("#summary"), /^Показано строк: 1\s000 из 1\s000\s000\./);
    });

    // What ends a run early leaves the user's files as they were, and nothing of the run in the
    // browser's storage: the input, and a file of the result's name among the downloads. In
    // Chromium, the choice of a file to save into is never offered.
    test("cancel, clear and a failing read touch no file of the user's", async () => {
      const kSize = 2 ** 28;
      const input = sparse("large.txt", kSize);
      const endings = [
        ["cancel", (page) => page.click("#cancel"), "Обработка отменена"],
        ["clear", (page) => page.click("#clear"), "Форма очищена"],
        ["a failing read", () => fs.truncateSync(input, 1 << 20), "Обработка не удалась"],
      ];
      for (const url of [pageUrl, served.url]) {
        const page = await open(browser, url);
        await page.evaluate(() => {
          window.showSaveFilePicker = async () => {
            throw new Error("the choice of a file was offered");
          };
        });
        for (const [name, end, status] of endings) {
          const what = `${name} from ${url.slice(0, 4)}`;
          fs.truncateSync(input, kSize);
          write(path.join(downloads, "large-результат.txt"), "the user's own\n");
          const before = folderState(downloads);
          await page.click("#clear");
          await setForm(page, { position: "1", insertion: ">" });
          await page.setFile("#file", input);
          const kept = await storedResults(page);
          await page.click("#process");
          await page.until(() => document.querySelector("#progress").value > 0);
          await end(page);
          await page.until(runEnded);
          assert.equal(await page.text("#status"), status, what);
          assert.equal(await page.shown("#save"), false, what);
          if (name === "a failing read") {
            assert.match(
              await page.text("#error"),
              /^(Файл «large\.txt» изменился, пока его читали|Не удалось прочитать файл «large\.txt»: его изменили)/,
              what,
            );
          }
          assert.deepEqual(folderState(downloads), before, what);
          if (name !== "a failing read") assert.equal(fs.statSync(input).size, kSize, what);
          if (name === "cancel") {
            assert.equal(await page.evaluate(() => document.activeElement.id), "process", what);
          }
          await untilNoneStoredBut(page, kept);
        }
      }
    });

    // The input is read whole before the result is offered, so that the user may save it over
    // the input, as morvelin-cli -o may: in Chromium, through the choice of a file that the page
    // offers after the run (a file of the page's own storage stands in for the user's, and a
    // file dropped from there for the input); in Firefox, through the browser's downloads, which
    // never write over a file already there.
    test("the result may replace its input", async () => {
      const bytes = Buffer.from("слово\r\nи\u0306ог\n".repeat(50_000));
      const expected = cli(["-p", "2", "-i", "-"], write("list.txt", bytes));
      const page = await open(browser, served.url);
      await setForm(page, { position: "2", insertion: "-" });
      if (browserName === "firefox") {
        const existing = write(path.join(downloads, "list-результат.txt"), "the user's own\n");
        await page.setFile("#file", path.join(work, "list.txt"));
        await processAndWait(page);
        const saved = await page.download("#save");
        assert.notEqual(saved.name, "list-результат.txt");
        assert.equal(sha256(fs.readFileSync(saved.file)), sha256(expected));
        assert.equal(fs.readFileSync(existing, "utf8"), "the user's own\n");
        return;
      }
      await page.evaluate(async (text) => {
        const folder = await navigator.storage.getDirectory();
        const handle = await folder.getFileHandle("list.txt", { create: true });
        const writable = await handle.createWritable();
        await writable.write(text);
        await writable.close();
        window.showSaveFilePicker = async ({ suggestedName }) => {
          window.suggestedName = suggestedName;
          return handle;
        };
        const dropped = new DataTransfer();
        dropped.items.add(await handle.getFile());
        document.dispatchEvent(new DragEvent("drop", { dataTransfer: dropped }));
      }, bytes.toString("utf8"));
      const kept = await storedResults(page);
      await processAndWait(page);
      await page.click("#save");
      await page.until(() =>
        /^Результат (не )?сохранён/.test(document.querySelector("#status").textContent),
      );
      assert.equal(await page.text("#status"), "Результат сохранён в файл «list.txt»");
      const saved = await page.evaluate(async () => {
        const folder = await navigator.storage.getDirectory();
        const file = await (await folder.getFileHandle("list.txt")).getFile();
        const digest = await crypto.subtle.digest("SHA-256", await file.arrayBuffer());
        const hash = [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0"));
        return { hash: hash.join(""), suggestedName: window.suggestedName };
      });
      assert.deepEqual(saved, { hash: sha256(expected), suggestedName: "list-результат.txt" });
      // Saved, the result is no longer kept.
      assert.equal(await page.shown("#save"), false);
      await untilNoneStoredBut(page, kept);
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

    test("copy puts the whole result on the clipboard, or nothing", async () => {
      const page = await open(browser, pageUrl);
      await recordClipboard(page);
      const copied = () => page.evaluate(() => window.copied.splice(0));
      // An empty box copies nothing.
      await page.click("#copy");
      assert.deepEqual(await copied(), []);
      assert.equal(await page.text("#status"), "Информация скопирована в буфер");

      // 20,000 lines, of which the box shows the first 1,000.
      const lines = Array.from({ length: 20_000 }, (_, i) => `строка ${i} ${"ж".repeat(40)}\n`);
      await setForm(page, { position: "1", insertion: ">", input: lines.join("") });
      await processAndWait(page);
      assert.match(await page.text("#summary"), /^Показано строк: 1\s000 из 20\s000\./);
      await page.click("#copy");
      await page.until(() => window.copied.length > 0);
      assert.deepEqual(await copied(), [lines.map((line) => `>${line}`).join("")]);
      assert.equal(await page.text("#status"), "Информация скопирована в буфер");

      // A file's result as it is, CR LF and a lone CR kept.
      await page.setFile("#file", write("copied.txt", "ab\r\ncd\ref\n"));
      await processAndWait(page);
      await page.click("#copy");
      await page.until(() => window.copied.length > 0);
      assert.deepEqual(await copied(), [">ab\r\n>cd\ref\n"]);

      // Edited by hand, as the window's box may be.
      await page.click("#drop-file");
      await setForm(page, { position: "2", insertion: "-", input: "ab\n\nйог\n" });
      await processAndWait(page);
      await page.fill("#output", `${await page.value("#output")}правка`);
      await page.click("#copy");
      await page.until(() => window.copied.length > 0);
      assert.deepEqual(await copied(), ["a-b\n\nй-ог\nправка"]);

      // Too large for the clipboard: nothing, and why.
      await page.setFile("#file", sparse("huge.txt", 65 << 20));
      await processAndWait(page);
      await page.click("#copy");
      await page.until(
        () => document.querySelector("#status").textContent === "Ничего не скопировано",
      );
      assert.match(await page.text("#error"), /^Результат слишком велик для буфера обмена: 65 МБ/);
      assert.deepEqual(await copied(), []);
    });

    test("the counts say what the output box shows", async () => {
      const page = await open(browser, pageUrl);
      const cases = [
        {
          name: "one line longer than the box shows",
          bytes: "ж".repeat(3 << 20),
          summary: "Показано начало первой строки; строк в результате: 1.",
          shown: (text) => text.length > 1000 && /^>ж+$/.test(text),
        },
        {
          name: "all of 600 KB, the last line without a break",
          bytes: `${"x".repeat(665)}\n`.repeat(901) + "last",
          summary: "Строк в результате: 902.",
          shown: (text) => text.split("\n").length === 902 && text.endsWith(">last"),
        },
        {
          name: "lines broken by CR alone, which are one line",
          bytes: "a\rb\rc",
          summary: "Строк в результате: 1.",
          shown: (text) => text === ">a\u240Db\u240Dc",
        },
        {
          name: "UTF-16 with nothing but its byte-order mark",
          bytes: Buffer.from([0xff, 0xfe]),
          summary: "Строк в результате: 0.",
          shown: (text) => text === "\uFEFF",
        },
      ];
      for (const { name, bytes, summary, shown } of cases) {
        await page.click("#clear");
        await setForm(page, { position: "1", insertion: ">" });
        await page.setFile("#file", write("counted.txt", bytes));
        await processAndWait(page);
        assert.ok((await page.text("#summary")).startsWith(summary), name);
        assert.ok(shown(await page.value("#output")), name);
      }
    });

    test("the file line says what will happen and what did, in agreed numbers", async () => {
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "1", insertion: ">" });
      for (const [size, noun] of [
        [1, "байт"],
        [2, "байта"],
        [5, "байт"],
        [11, "байт"],
        [22, "байта"],
        [25, "байт"],
      ]) {
        await page.setFile("#file", write(`agreed${size}.txt`, "a".repeat(size)));
        assert.equal(
          await page.text("#file-name"),
          `Будет обработан файл «agreed${size}.txt» (${size} ${noun}), а не список.`,
        );
      }
      await processAndWait(page);
      assert.equal(await page.text("#file-name"), "Обработан файл «agreed25.txt» (25 байт).");
    });

    test("the keyboard keeps its place, and every run and error is announced", async () => {
      const page = await open(browser, pageUrl);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "ru");
      const unlabelled = await page.evaluate(() =>
        [...document.querySelectorAll("input, textarea, select")]
          .filter((field) => field.labels.length === 0)
          .map((field) => field.id),
      );
      assert.deepEqual(unlabelled, []);
      // The caption says what the position does: position 3 puts the text before the third.
      assert.equal(
        await page.evaluate(() => document.querySelector("#position").labels[0].textContent),
        "Номер символа, перед которым вставляем",
      );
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
      // Every text the status line takes, in order.
      await page.evaluate(() => {
        window.said = [];
        new MutationObserver(() =>
          window.said.push(document.querySelector("#status").textContent),
        ).observe(document.querySelector("#status"), { childList: true, characterData: true });
      });
      await setForm(page, { position: "2", insertion: "-", input: "ab\n" });
      await page.evaluate(() => document.querySelector("#process").focus());
      for (const position of ["2", "2", "x", "x", "2"]) {
        await page.fill("#position", position);
        await page.press("Enter");
        await page.until(runEnded);
        assert.equal(await page.evaluate(() => document.activeElement.id), "process");
      }
      const ran = ["Идёт обработка…", "Информация обработана"];
      const failed = ["Идёт обработка…", "Обработка не удалась"];
      assert.deepEqual(await page.evaluate(() => window.said), [
        ...ran,
        ...ran,
        ...failed,
        ...failed,
        ...ran,
      ]);
    });

    test("nothing runs off the side of a phone or of a page zoomed to 200%", async () => {
      const page = await open(browser, pageUrl);
      await setForm(page, { position: "1", insertion: ">", input: "слово ".repeat(200) });
      await page.setFile("#file", write(`${"очень-длинное-имя-".repeat(6)}.txt`, "x\n"));
      // 320 pixels wide is a small phone, and a 640-pixel window at 200%.
      for (const width of [320, 390, 640]) {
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

    // A result larger than the browser lets the page store: Chromium's quota for the page set
    // small through its DevTools protocol, Firefox's whole storage through its settings, in a
    // browser of its own.
    test("a storage too small for the result is said plainly", async () => {
      // 3 MB of lines of one character, which the insertion makes 11 MB.
      const input = write("growing.txt", "ж\n".repeat(1 << 20));
      const small =
        browserName === "firefox"
          ? await launch("firefox", {
              downloads,
              prefs: { "dom.quotaManager.temporaryStorage.fixedLimit": 40 << 10 },
            })
          : browser;
      try {
        for (const url of [pageUrl, served.url]) {
          const page = await open(small, url);
          const origin = url.startsWith("file:") ? "file://" : new URL(url).origin;
          const quota = (quotaSize) =>
            page.page
              .createCDPSession()
              .then((cdp) => cdp.send("Storage.overrideQuotaForOrigin", { origin, quotaSize }));
          if (browserName === "chromium") await quota(6 << 20);
          write(path.join(downloads, "growing-результат.txt"), "the user's own\n");
          const before = folderState(downloads);
          await setForm(page, { position: "1", insertion: "--------" });
          await page.setFile("#file", input);
          const kept = await storedResults(page);
          await processAndWait(page);
          assert.match(
            await page.text("#error"),
            /^Браузеру не хватает места на диске для результата.*Ваши файлы не изменены\.$/,
            url,
          );
          assert.equal(await page.text("#status"), "Обработка не удалась", url);
          assert.equal(await page.shown("#save"), false, url);
          assert.deepEqual(folderState(downloads), before, url);
          await untilNoneStoredBut(page, kept);
          if (browserName === "chromium") await quota(undefined);
        }
      } finally {
        if (small !== browser) await small.close();
      }
    });
  });
}
