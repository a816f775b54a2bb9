// The page's thread: the form and its commands, as the window has them. The work is the
// worker's (web/worker.js), which runs the core on the list or the file.
"use strict";

// A result up to this size goes into the output box whole; of a larger one, its first lines.
const kWholeBytes = 256 << 10;
const kPreviewLines = 1000;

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

// The core, compiled once from the bytes the page carries; every worker instantiates it.
const coreModule = WebAssembly.compile(
  Uint8Array.from(atob($("morvelin-core").textContent.trim()), (c) => c.charCodeAt(0)),
);
const workerUrl = URL.createObjectURL(
  new Blob([$("morvelin-worker").textContent], { type: "text/javascript" }),
);

let worker = null;
let chosenFile = null;
let resultUrl = null;
let running = null;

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

function withdrawResult() {
  if (resultUrl) URL.revokeObjectURL(resultUrl);
  resultUrl = null;
  form.save.hidden = true;
  form.save.removeAttribute("href");
  form.summary.textContent = "";
}

function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = ({ data }) => onWorkerMessage(data);
  worker.onerror = (event) => {
    event.preventDefault();
    finishRun();
    showError(`Обработка не удалась: ${event.message}`);
  };
  coreModule.then(
    (module) => worker.postMessage({ kind: "start", module }),
    (error) => showError(`Этот браузер не может выполнить обработку: ${error.message}`),
  );
}

function finishRun() {
  running = null;
  form.run.hidden = true;
  form.process.disabled = false;
}

// Ends a run at once: the worker goes, with all it has read and written; a file the result was
// going into, never closed, is left as it was.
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
function decode(bytes, encoding) {
  let label = encoding === "cp1251" ? "windows-1251" : "utf-8";
  if (encoding === "utf-8" && bytes[0] === 0xff && bytes[1] === 0xfe) label = "utf-16le";
  if (encoding === "utf-8" && bytes[0] === 0xfe && bytes[1] === 0xff) label = "utf-16be";
  return new TextDecoder(label, { ignoreBOM: true }).decode(bytes);
}

function showResult({ result, size, lines, preview }) {
  const whole = size <= kWholeBytes;
  let text = decode(preview, running.encoding);
  let summary = `Строк в результате: ${number.format(lines)}.`;
  if (!whole) {
    // Whole lines only: the preview may end inside a line, or inside a character.
    const shown = text.split("\n", kPreviewLines + 1).slice(0, -1);
    text = shown.join("\n") + "\n";
    summary = `Показано строк: ${number.format(shown.length)} из ${number.format(lines)}.`;
  }
  form.output.value = text;
  if (result) {
    resultUrl = URL.createObjectURL(result);
    form.save.href = resultUrl;
    form.save.download = resultName(running.name);
    form.save.textContent = `Сохранить результат (${form.save.download})`;
    form.save.hidden = false;
    if (!whole) summary += " Весь результат сохраняет ссылка ниже.";
  } else {
    summary += ` Результат записан в файл «${running.savedTo}».`;
  }
  form.summary.textContent = summary;
  setStatus("Информация обработана");
}

// What a run or a check that failed says.
function showFailure(message) {
  if (message.kind === "unencodable") {
    const code = message.character.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
    showError(
      `В кодировке Windows-1251 нет символа «${message.character}» (U+${code}) ` +
        "из поля «Что добавляем».",
    );
  } else if (message.kind === "unreadable") {
    showError(`Не удалось прочитать файл «${running.name}»: ${message.reason}`);
  } else if (message.kind === "unwritable") {
    showError(`Не удалось записать результат в файл «${running.savedTo}»: ${message.reason}`);
  } else if (message.kind === "position") {
    // The window's error box, word for word.
    showError(message.message, true);
  } else if (message.kind === "memory") {
    showError("Не хватило памяти для обработки.");
  } else {
    showError(`Обработка не удалась: ${message.message}`);
  }
}

function onWorkerMessage(message) {
  if (message.kind === "broken") {
    showError(`Этот браузер не может выполнить обработку: ${message.message}`);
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

// Where the browser can write a file as a stream, a file's result goes straight into the file the
// user chooses before the run, which the worker writes; the choice may be cancelled, which
// throws an AbortError.
async function chooseResultFile() {
  const handle = await window.showSaveFilePicker({ suggestedName: resultName(chosenFile.name) });
  running.savedTo = handle.name;
  return handle;
}

async function process() {
  if (running) return;
  hideError();
  const encoding = chosenFile ? form.encoding.value : "utf-8";
  const texts = { position: form.position.value, insertion: form.insertion.value, encoding };
  running = { name: chosenFile?.name ?? "", encoding };
  // As the window: the empty lines in front of a list's first line of text need no position, and
  // a list of nothing but empty lines needs none at all. (A file is checked before it is read,
  // as morvelin-cli checks it.)
  const emptyLinesInFront = chosenFile ? "" : /^\n*/.exec(form.input.value)[0];
  if (!chosenFile && emptyLinesInFront === form.input.value) {
    withdrawResult();
    const bytes = new TextEncoder().encode(emptyLinesInFront);
    showResult({
      result: new Blob([bytes]),
      size: bytes.length,
      lines: bytes.length,
      preview: bytes,
    });
    finishRun();
    return;
  }
  form.process.disabled = true;
  const checked = await ask({ kind: "check", ...texts });
  if (checked.kind !== "checked") {
    // As the window, which empties the output box and hands on the empty lines before the first
    // line of text, then fails.
    withdrawResult();
    form.output.value = emptyLinesInFront;
    showFailure(checked);
    finishRun();
    return;
  }
  let file = null;
  if (chosenFile && window.showSaveFilePicker) {
    try {
      file = await chooseResultFile();
    } catch (error) {
      if (error.name !== "AbortError") {
        showError(`Не удалось открыть файл для результата: ${error.message}`);
      }
      finishRun();
      return;
    }
  }
  withdrawResult();
  form.output.value = "";
  form.progress.value = 0;
  form.progressLabel.textContent = "Обработка";
  form.run.hidden = false;
  // A typed list goes the way a file does, as UTF-8.
  const input = chosenFile ?? new Blob([form.input.value]);
  worker.postMessage({ kind: "run", input, file, ...texts });
}

// As the window: selects the whole output box and copies the selection; an empty box copies
// nothing and leaves the clipboard alone. A box copies only while it has the focus, which then
// goes back to where it was.
function copy() {
  if (form.output.value !== "") {
    const focused = document.activeElement;
    form.output.focus();
    form.output.select();
    if (!document.execCommand("copy")) navigator.clipboard?.writeText(form.output.value);
    focused?.focus();
  }
  setStatus("Информация скопирована в буфер");
}

function chooseFile(file) {
  chosenFile = file;
  form.fileChosen.hidden = !file;
  form.input.disabled = Boolean(file);
  form.fileName.textContent = file
    ? `Обрабатывается файл «${file.name}» (${number.format(file.size)} байт), а не список.`
    : "";
  if (!file) form.file.value = "";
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
$("copy").addEventListener("click", copy);
$("clear").addEventListener("click", clear);
$("cancel").addEventListener("click", () => {
  if (cancelRun()) setStatus("Обработка отменена");
});
$("drop-file").addEventListener("click", () => {
  chooseFile(null);
  form.file.focus();
});
form.file.addEventListener("change", () => chooseFile(form.file.files[0] ?? null));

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
