// The page's worker: runs the core (web/page_core.cpp, whose loader comes first in this script)
// on one input at a time, away from the page's thread, so that the page stays responsive and a
// run ends at once when the page ends the worker.
//
// The core pulls its input a buffer at a time, without waiting: the worker reads the file with
// FileReaderSync, which only workers have, a slice at a time, so that no file is ever held
// whole. The output goes into Blobs, which the browser keeps outside the page's memory.
"use strict";

// The numbers of page_core.cpp.
const kDone = 0;
const kInputUnreadable = 2;
const kCp1251 = 1;

// The start of the output, which the output box shows.
const kPreviewBytes = 1 << 20;
// Output gathered into one Blob at a time.
const kBlobBytes = 16 << 20;

let corePromise = null;

self.onmessage = ({ data }) => {
  if (data.kind === "start") {
    corePromise = createMorvelinCore({
      // The page has compiled the core once; each worker only instantiates it.
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(data.module, imports).then(receive, (error) =>
          self.postMessage({ kind: "broken", message: String(error) }),
        );
        return {};
      },
    });
  } else if (data.kind === "run") {
    corePromise.then((core) => self.postMessage(run(core, data)));
  }
};

// The characters of cp1251's bytes 0x80 to 0xFF, from the browser's own decoder. 0x98 has none
// in cp1251, where the browser's decoder gives it U+0098.
const cp1251Bytes = new Map();
{
  const decoder = new TextDecoder("windows-1251");
  for (let byte = 0x80; byte <= 0xff; ++byte) {
    if (byte !== 0x98) cp1251Bytes.set(decoder.decode(Uint8Array.of(byte)), byte);
  }
}

// The text in cp1251, or the first character that cp1251 has no byte for.
function toCp1251(text) {
  const bytes = [];
  for (const character of text) {
    const code = character.codePointAt(0);
    const byte = code < 0x80 ? code : cp1251Bytes.get(character);
    if (byte === undefined) return { unencodable: character };
    bytes.push(byte);
  }
  return { bytes: Uint8Array.from(bytes) };
}

class Output {
  constructor() {
    this.blobs = [];
    this.pieces = [];
    this.piecesSize = 0;
    this.size = 0;
    this.preview = new Uint8Array(kPreviewBytes);
  }

  add(bytes) {
    if (this.size < kPreviewBytes) {
      this.preview.set(bytes.subarray(0, kPreviewBytes - this.size), this.size);
    }
    this.size += bytes.length;
    this.pieces.push(bytes.slice());
    this.piecesSize += bytes.length;
    if (this.piecesSize >= kBlobBytes) this.gather();
  }

  gather() {
    this.blobs.push(new Blob(this.pieces));
    this.pieces = [];
    this.piecesSize = 0;
  }

  result() {
    this.gather();
    return new Blob(this.blobs, { type: "text/plain" });
  }
}

function withBytes(core, bytes, use) {
  const pointer = core._malloc(bytes.length + 1);
  try {
    core.HEAPU8.set(bytes, pointer);
    return use(pointer, bytes.length);
  } finally {
    core._free(pointer);
  }
}

function run(core, { input, position, insertion, encoding }) {
  let insertionBytes = new TextEncoder().encode(insertion);
  if (encoding === kCp1251) {
    const converted = toCp1251(insertion);
    if (converted.unencodable) return { kind: "unencodable", character: converted.unencodable };
    insertionBytes = converted.bytes;
  }

  const reader = new FileReaderSync();
  let offset = 0;
  let shown = 0;
  let readError = null;
  core.readInput = (pointer, size) => {
    if (offset >= input.size) return 0;
    let bytes;
    try {
      bytes = new Uint8Array(reader.readAsArrayBuffer(input.slice(offset, offset + size)));
    } catch (error) {
      readError = error;
      return -1;
    }
    core.HEAPU8.set(bytes, pointer);
    offset += bytes.length;
    const now = performance.now();
    if (now - shown >= 100) {
      shown = now;
      self.postMessage({ kind: "progress", done: offset, total: input.size });
    }
    return bytes.length;
  };
  const output = new Output();
  core.writeOutput = (pointer, size) => output.add(core.HEAPU8.subarray(pointer, pointer + size));

  const outcome = withBytes(core, new TextEncoder().encode(position), (positionText, positionSize) =>
    withBytes(core, insertionBytes, (insertionText, insertionSize) =>
      core._morvelin_run(positionText, positionSize, insertionText, insertionSize, encoding),
    ),
  );
  core.readInput = core.writeOutput = null;
  if (outcome === kDone) {
    return {
      kind: "done",
      result: output.result(),
      lines: core._morvelin_lines(),
      preview: output.preview.subarray(0, Math.min(output.size, kPreviewBytes)),
    };
  }
  if (outcome === kInputUnreadable) return { kind: "unreadable", reason: String(readError) };
  const message = core.HEAPU8.subarray(core._morvelin_message());
  return { kind: "failed", outcome, message: new TextDecoder().decode(message.subarray(0, message.indexOf(0))) };
}
