// The page's thread: the form and its commands, as the window has them. The work is the
// worker's (web/worker.js), which runs the core on the list or the file and keeps the result in
// the browser's own storage until the page offers it, once the run is complete.
"use strict";

// The output box shows the start of the result, up to this many lines of it.
const kPreviewLines = 1000;
// The most that «Скопировать» puts on the clipboard: more would stall the browser, and the
// program pasted into.
const kClipboardBytes = 64 << 20;

const $ = (id) => document.getElementById(id);
const form = {
  position: $("position"),
  insertion: $("insertion"),
  input: $("input"),
  output: $("output"),
  file: $("file"),
  fileChosen: $("file-chosen"),
  fileName: $("file-name"),
  encoding: $("encoding"),
  process: $("process"),
  save: $("save"),
  summary: $("summary"),
  error: $("error"),
  run: $("run"),
  progress: $("progress"),
  progressLabel: $("progress-label"),
  status: $("status"),
};
const number = new Intl.NumberFormat("ru-RU");
const plural = new Intl.PluralRules("ru-RU");

// "23 байта": a number with its noun agreed, the noun's forms by plural category.
function counted(count, forms) {
  return `${number.format(count)} ${forms[plural.select(count)]}`;
}
const bytesText = (count) => counted(count, { one: "байт", few: "байта", many: "байт" });
const megabytesText = (bytes) => `${number.format(Math.max(1, Math.round(bytes / (1 << 20))))} МБ`;

// The core, compiled once from the bytes the page carries; every worker instantiates it.
const coreModule = WebAssembly.compile(
  Uint8Array.from(atob($("morvelin-core").textContent.trim()), (c) => c.charCodeAt(0)),
);
const workerUrl = URL.createObjectURL(
  new Blob([$("morvelin-worker").textContent], { type: "text/javascript" }),
);

let worker = null;
// Where the worker before this one kept its result, for this one to remove.
let storedBy = null;
let chosenFile = null;
// The file of the last run that ended with its result.
let processedFile = null;
let running = null;
// The last result: its stored file while the worker keeps it, its object URL, its encoding and
// name, and its text where the output box shows it whole.
let result = null;
// A save into a file the user chose, while it goes on.
let saving = null;
// The output box was edited by hand since the last run, as the window's box may be.
let outputEdited = false;

function setStatus(text) {
  form.status.textContent = text;
}

// `aboutPosition`: the position field holds what the error is about.
function showError(text, aboutPosition = false) {
  form.error.textContent = text;
  form.error.hidden = false;
  if (aboutPosition) form.position.setAttribute("aria-invalid", "true");
}

function hideError() {
  form.error.hidden = true;
  form.error.textContent = "";
  form.position.removeAttribute("aria-invalid");
}

// Puts the last result away: the worker removes what it stored.
function withdrawResult() {
  if (result?.url) URL.revokeObjectURL(result.url);
  result = null;
  saving?.abort();
  form.save.hidden = true;
  form.save.removeAttribute("href");
  form.summary.textContent = "";
  form.output.readOnly = false;
  worker?.postMessage({ kind: "discard" });
}

function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = ({ data }) => onWorkerMessage(data);
  worker.onerror = (event) => {
    event.preventDefault();
    finishRun();
    showError(`Обработка не удалась: ${event.message}`);
    setStatus("Обработка не удалась");
  };
  coreModule.then(
    (module) => worker.postMessage({ kind: "start", module, previous: storedBy }),
    (error) => showError(`Этот браузер не может выполнить обработку: ${error.message}`),
  );
}

// What the file line says: what «Обработать» will do, does or did with the chosen file.
function describeFile() {
  if (!chosenFile) {
    form.fileName.textContent = "";
    return;
  }
  const file = `«${chosenFile.name}» (${bytesText(chosenFile.size)})`;
  if (running) {
    form.fileName.textContent = `Обрабатывается файл ${file}.`;
  } else if (processedFile === chosenFile && result) {
    form.fileName.textContent = `Обработан файл ${file}.`;
  } else {
    form.fileName.textContent = `Будет обработан файл ${file}, а не список.`;
  }
}

// «Обработать» stays where it is, with the focus, while a run goes on: it only says that it
// does nothing until then.
function setBusy(busy) {
  if (busy) form.process.setAttribute("aria-disabled", "true");
  else form.process.removeAttribute("aria-disabled");
}

function finishRun() {
  running = null;
  form.run.hidden = true;
  setBusy(Boolean(saving));
  describeFile();
}

// Ends a run at once: the worker goes, with all it has read and stored.
function cancelRun() {
  if (!running) return false;
  worker.terminate();
  finishRun();
  startWorker();
  return true;
}

// "list.txt" gives "list-результат.txt".
function resultName(inputName) {
  if (!inputName) return "результат.txt";
  const dot = inputName.lastIndexOf(".");
  return dot > 0
    ? `${inputName.slice(0, dot)}-результат${inputName.slice(dot)}`
    : `${inputName}-результат`;
}

// The output's bytes as text, in the encoding they are in, a byte-order mark kept as U+FEFF.
// `partial`: more follows, so that a character cut at the end is left out.
function decode(bytes, encoding, partial = false) {
  let label = encoding === "cp1251" ? "windows-1251" : "utf-8";
  if (encoding === "utf-8" && bytes[0] === 0xff && bytes[1] === 0xfe) label = "utf-16le";
  if (encoding === "utf-8" && bytes[0] === 0xfe && bytes[1] === 0xff) label = "utf-16be";
  return new TextDecoder(label, { ignoreBOM: true }).decode(bytes, { stream: partial });
}

// A text box breaks a line at a CR alone, where the core does not: the box shows it as a sign.
const asShown = (text) => text.replace(/\r(?!\n)/g, "\u240D");

function showResult({ result: file, size, lines, preview }) {
  const encoding = running.encoding;
  const whole = preview.length === size;
  const text = decode(preview, encoding, !whole);
  let shown = text;
  let summary = `Строк в результате: ${number.format(lines)}.`;
  if (!whole) {
    // Whole lines where there are any, up to kPreviewLines of them.
    let end = 0;
    let count = 0;
    for (let next; count < kPreviewLines && (next = text.indexOf("\n", end)) >= 0; ++count) {
      end = next + 1;
    }
    if (count) {
      shown = text.slice(0, end);
      summary = `Показано строк: ${number.format(count)} из ${number.format(lines)}.`;
    } else {
      summary = `Показано начало первой строки; строк в результате: ${number.format(lines)}.`;
    }
    summary += " Весь результат сохраняет ссылка ниже.";
  }
  form.output.value = asShown(shown);
  // A part of the result is no result to edit.
  form.output.readOnly = !whole;
  outputEdited = false;
  result = {
    file,
    url: URL.createObjectURL(file),
    name: resultName(running.name),
    size,
    encoding,
    text: whole ? text : null,
  };
  form.save.href = result.url;
  form.save.download = result.name;
  form.save.textContent = `Сохранить результат (${result.name})`;
  form.save.hidden = false;
  form.summary.textContent = summary;
  processedFile = running.file;
  setStatus("Информация обработана");
}

function positionError(text) {
  const what = text === "" ? "поле пустое" : `«${text}» — не целое число`;
  return `Номер символа нужно указать целым числом; ${what}.`;
}

// What a run or a check that failed says. Nothing of the user's was touched: the result is kept
// in the browser until it is complete.
function showFailure(message) {
  const untouched = "Ваши файлы не изменены.";
  const name = running.name;
  if (message.kind === "unencodable") {
    const code = message.character.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
    showError(
      `В кодировке Windows-1251 нет символа «${message.character}» (U+${code}) ` +
        "из поля «Что добавляем».",
    );
  } else if (message.kind === "position") {
    showError(positionError(running.position), true);
  } else if (message.kind === "unreadable") {
    showError(
      message.changed
        ? `Файл «${name}» изменился, пока его читали, и результат не сохранён. ` +
            "Выберите файл снова."
        : `Не удалось прочитать файл «${name}»: его изменили, переместили или удалили после ` +
            "того, как выбрали. Результат не сохранён; выберите файл снова.",
    );
  } else if (message.kind === "no-room") {
    const room =
      message.free === null
        ? ""
        : `: свободно ${megabytesText(message.free)}, а нужно не меньше ` +
          megabytesText(running.size);
    showError(
      `Браузеру не хватает места на диске для результата${room}. Освободите место или ` +
        `обработайте файл программой morvelin-cli. ${untouched}`,
    );
  } else if (message.kind === "unwritable") {
    showError(`Браузер не смог сохранить результат у себя. ${untouched}`);
  } else if (message.kind === "memory") {
    showError("Не хватило памяти для обработки.");
  } else {
    showError(`Обработка не удалась из-за ошибки в программе. ${untouched}`);
  }
  setStatus("Обработка не удалась");
}

function onWorkerMessage(message) {
  if (message.kind === "broken") {
    showError(`Этот браузер не может выполнить обработку: ${message.message}`);
    return;
  }
  if (message.kind === "started") {
    storedBy = message.storeName;
    return;
  }
  if (!running) return;
  if (running.answer) {
    running.answer(message);
    return;
  }
  if (message.kind === "progress") {
    form.progress.value = message.total ? message.done / message.total : 1;
    form.progressLabel.textContent = `Обработка: ${Math.floor(form.progress.value * 100)} %`;
    return;
  }
  if (message.kind === "done") {
    showResult(message);
  } else {
    showFailure(message);
  }
  finishRun();
}

// The worker's answer to a question about the run that is starting.
function ask(question) {
  return new Promise((resolve) => {
    running.answer = (answer) => {
      running.answer = null;
      resolve(answer);
    };
    worker.postMessage(question);
  });
}

async function process() {
  if (running || saving) return;
  hideError();
  withdrawResult();
  const encoding = chosenFile ? form.encoding.value : "utf-8";
  const texts = { position: form.position.value, insertion: form.insertion.value, encoding };
  // A typed list goes the way a file does, as UTF-8.
  const input = chosenFile ?? new Blob([form.input.value]);
  running = { file: chosenFile, name: chosenFile?.name ?? "", size: input.size, ...texts };
  setBusy(true);
  setStatus("Идёт обработка…");
  describeFile();
  // As the window: the empty lines in front of a list's first line of text need no position, and
  // a list of nothing but empty lines needs none at all. (A file is checked before it is read,
  // as morvelin-cli checks it.)
  const emptyLinesInFront = chosenFile ? "" : /^\n*/.exec(form.input.value)[0];
  if (!chosenFile && emptyLinesInFront === form.input.value) {
    const bytes = new TextEncoder().encode(emptyLinesInFront);
    // After the status line's «Идёт обработка…», so that its end is news too.
    await Promise.resolve();
    showResult({
      result: new Blob([bytes]),
      size: bytes.length,
      lines: bytes.length,
      preview: bytes,
    });
    finishRun();
    return;
  }
  const checked = await ask({ kind: "check", ...texts });
  if (checked.kind !== "checked") {
    // As the window, which empties the output box and hands on the empty lines before the first
    // line of text, then fails.
    form.output.value = emptyLinesInFront;
    showFailure(checked);
    finishRun();
    return;
  }
  form.output.value = "";
  form.progress.value = 0;
  form.progressLabel.textContent = "Обработка";
  form.run.hidden = false;
  worker.postMessage({ kind: "run", input, ...texts });
}

// Where the browser lets the page write a file the user chooses, the result goes into it, chosen
// once the run is complete: choosing a file empties it, and the input, read whole by then, may be
// the one chosen. The browser writes beside it and puts what it wrote in its place at the end.
async function saveAs() {
  if (running || saving) return;
  const saved = result;
  let handle;
  try {
    handle = await window.showSaveFilePicker({ suggestedName: saved.name });
  } catch (error) {
    if (error.name !== "AbortError") showError(`Не удалось выбрать файл: ${error.message}`);
    return;
  }
  hideError();
  saving = new AbortController();
  setBusy(true);
  setStatus("Результат сохраняется…");
  try {
    await saved.file.stream().pipeTo(await handle.createWritable(), { signal: saving.signal });
  } catch (error) {
    if (!saving.signal.aborted) {
      showError(`Не удалось записать результат в файл «${handle.name}»: ${error.message}`);
      setStatus("Результат не сохранён");
    }
    return;
  } finally {
    saving = null;
    setBusy(Boolean(running));
  }
  setStatus(`Результат сохранён в файл «${handle.name}»`);
  // The result is where the user wants it: the browser need not keep it.
  if (result === saved) {
    saved.file = null;
    if (document.activeElement === form.save) $("copy").focus();
    form.save.hidden = true;
    worker.postMessage({ kind: "discard" });
  }
}

function writeToClipboard(text) {
  if (navigator.clipboard?.writeText) return navigator.clipboard.writeText(text);
  // Without the clipboard's interface (a page from a plain http:// address): the browser's copy
  // command, with the text put into its event.
  const put = (event) => {
    event.clipboardData.setData("text/plain", text);
    event.preventDefault();
  };
  document.addEventListener("copy", put);
  const copied = document.execCommand("copy");
  document.removeEventListener("copy", put);
  return copied ? Promise.resolve() : Promise.reject(new Error("copy refused"));
}

// The whole result, whatever the output box shows of it; or, as the window, the box as the user
// edited it. An empty box copies nothing and leaves the clipboard alone.
async function copy() {
  hideError();
  let text = form.output.value;
  if (result && !outputEdited) {
    if (result.text !== null) {
      text = result.text;
    } else if (result.size > kClipboardBytes) {
      showError(
        `Результат слишком велик для буфера обмена: ${megabytesText(result.size)}, а можно не ` +
          `больше ${megabytesText(kClipboardBytes)}. Сохраните его файлом.`,
      );
      setStatus("Ничего не скопировано");
      return;
    } else if (!result.file) {
      showError("Результат уже сохранён в файл: скопируйте его оттуда.");
      setStatus("Ничего не скопировано");
      return;
    } else {
      text = decode(new Uint8Array(await result.file.arrayBuffer()), result.encoding);
    }
  }
  if (text !== "") {
    try {
      await writeToClipboard(text);
    } catch {
      showError("Браузер не дал странице записать в буфер обмена.");
      setStatus("Ничего не скопировано");
      return;
    }
  }
  setStatus("Информация скопирована в буфер");
}

function chooseFile(file) {
  chosenFile = file;
  form.fileChosen.hidden = !file;
  form.input.disabled = Boolean(file);
  if (!file) form.file.value = "";
  describeFile();
}

function clear() {
  cancelRun();
  form.position.value = "";
  form.insertion.value = "";
  form.input.value = "";
  form.output.value = "";
  chooseFile(null);
  withdrawResult();
  hideError();
  setStatus("Форма очищена");
}

form.process.addEventListener("click", () => process());
$("copy").addEventListener("click", () => copy());
$("clear").addEventListener("click", clear);
// «Отменить» goes with the run: the focus goes back to «Обработать».
$("cancel").addEventListener("click", () => {
  if (!cancelRun()) return;
  setStatus("Обработка отменена");
  form.process.focus();
});
$("drop-file").addEventListener("click", () => {
  chooseFile(null);
  form.file.focus();
});
form.file.addEventListener("change", () => chooseFile(form.file.files[0] ?? null));
form.output.addEventListener("input", () => void (outputEdited = true));
form.save.addEventListener("click", (event) => {
  if (!window.showSaveFilePicker) return;
  event.preventDefault();
  saveAs();
});
// The page's result goes with the page; what is left when that fails, the next page removes.
window.addEventListener("pagehide", () => worker?.postMessage({ kind: "discard" }));

// A file dropped anywhere on the page is the list.
document.addEventListener("dragover", (event) => {
  if (!event.dataTransfer.types.includes("Files")) return;
  event.preventDefault();
  document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
  document.body.classList.remove("dragging");
  const file = event.dataTransfer.files[0];
  if (!file) return;
  event.preventDefault();
  chooseFile(file);
});

startWorker();
