// The page's worker: runs the core (web/page_core.cpp, whose loader comes first in this script)
// on one input at a time, away from the page's thread, so that the page stays responsive and a
// run ends at once when the page ends the worker.
//
// The input comes from File.stream() a buffer at a time, and the output goes on as it is made:
// into the file the user chose where the browser can write one as a stream, otherwise into
// Blobs, which the browser keeps outside the page's memory. Before each buffer of input the
// worker waits until the file has room for more output, so that neither is ever held whole.
"use strict";

// The numbers of page_core.cpp: how a call ended, and the encodings.
const kDone = 0;
const kPositionNotAnInteger = 1;
const kInputUnreadable = 2;
const kOutOfMemory = 3;
const kInsertionUnencodable = 5;
const kEncodings = { "utf-8": 0, cp1251: 1 };

// The start of the output, which the output box shows.
const kPreviewBytes = 1 << 20;
const kPieceBytes = 4 << 20;
const kPiecesInFlight = 2;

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
  } else if (data.kind === "check") {
    corePromise.then(async (core) => self.postMessage(await check(core, data)));
  } else if (data.kind === "run") {
    corePromise.then(async (core) => self.postMessage(await run(core, data)));
  }
};

// Calls `use` with a copy of the bytes in the core's memory, as a pointer and a size.
async function withBytes(core, bytes, use) {
  const pointer = core._malloc(bytes.length + 1);
  try {
    core.HEAPU8.set(bytes, pointer);
    return await use(pointer, bytes.length);
  } finally {
    core._free(pointer);
  }
}

// What the page is told of a call that failed: the position's error with the window's text, the
// first character of the insertion that the input's encoding cannot hold, the memory running
// out, or another failure with its message.
function failure(core, outcome) {
  const bytes = core.HEAPU8.subarray(core._morvelin_message());
  const message = new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  if (outcome === kPositionNotAnInteger) return { kind: "position", message };
  if (outcome === kInsertionUnencodable) return { kind: "unencodable", character: message };
  return outcome === kOutOfMemory ? { kind: "memory" } : { kind: "failed", message };
}

// Calls `use` with the position and the insertion in the core's memory, as the four arguments
// the core takes for them.
function withTexts(core, { position, insertion }, use) {
  const encoder = new TextEncoder();
  return withBytes(core, encoder.encode(position), (at, length) =>
    withBytes(core, encoder.encode(insertion), (insertionAt, insertionLength) =>
      use(at, length, insertionAt, insertionLength),
    ),
  );
}

// Whether a run with these texts can start: the position as the window reads it, then the
// insertion in the input's encoding, in the order morvelin-cli checks them.
async function check(core, texts) {
  const outcome = await withTexts(core, texts, (...pointers) =>
    core._morvelin_check(...pointers, kEncodings[texts.encoding]),
  );
  return outcome === kDone ? { kind: "checked" } : failure(core, outcome);
}

// Where the output goes: the file's stream, or Blobs; and its start, for the output box. It goes
// in pieces of kPieceBytes, as each write costs a call into the browser, and up to
// kPiecesInFlight of them may be on their way into the file while the core goes on.
class Output {
  constructor(stream) {
    this.writer = stream?.getWriter();
    this.inFlight = [];
    this.blobs = [];
    this.piece = new Uint8Array(kPieceBytes);
    this.pieceSize = 0;
    // Pieces the file has taken, to be filled again rather than left to the garbage collector.
    this.free = [];
    this.size = 0;
    this.preview = new Uint8Array(kPreviewBytes);
  }

  add(bytes) {
    if (this.size < kPreviewBytes) {
      this.preview.set(bytes.subarray(0, kPreviewBytes - this.size), this.size);
    }
    this.size += bytes.length;
    if (!this.writer) {
      // A Blob copies what it is made of at once.
      this.blobs.push(new Blob([bytes]));
      return;
    }
    while (bytes.length) {
      const taken = Math.min(bytes.length, kPieceBytes - this.pieceSize);
      this.piece.set(bytes.subarray(0, taken), this.pieceSize);
      this.pieceSize += taken;
      bytes = bytes.subarray(taken);
      if (this.pieceSize === kPieceBytes) this.send();
    }
  }

  // The file takes a piece later, so the next is filled in other memory.
  send() {
    const buffer = this.piece;
    const written = this.writer.write(buffer.subarray(0, this.pieceSize));
    written.then(
      () => this.free.push(buffer),
      () => {},
    );
    this.inFlight.push(written);
    this.piece = this.free.pop() ?? new Uint8Array(kPieceBytes);
    this.pieceSize = 0;
  }

  // Resolves once the file has room for more; rejects once it has failed to take a piece.
  async ready() {
    while (this.inFlight.length >= kPiecesInFlight) await this.inFlight.shift();
  }

  // The result as a Blob, or null once the file has it all.
  async finish() {
    if (this.pieceSize) this.send();
    if (!this.writer) return new Blob(this.blobs, { type: "text/plain" });
    await Promise.all(this.inFlight);
    await this.writer.close();
    return null;
  }

  abort() {
    this.writer?.abort().catch(() => {});
  }
}

async function run(core, { input, position, insertion, encoding, file }) {
  let output;
  try {
    output = new Output(file && (await file.createWritable()));
  } catch (error) {
    return { kind: "unwritable", reason: String(error) };
  }
  const reader = input.stream().getReader();
  let chunk = new Uint8Array(0);
  let used = 0;
  let done = 0;
  let shown = 0;
  let readError = null;
  let writeError = null;
  core.readInput = async (pointer, size) => {
    let filled = 0;
    try {
      await output.ready();
    } catch (error) {
      writeError = error;
      return -1;
    }
    try {
      while (filled < size) {
        if (used === chunk.length) {
          const next = await reader.read();
          if (next.done) break;
          [chunk, used] = [next.value, 0];
        }
        const bytes = chunk.subarray(used, used + size - filled);
        core.HEAPU8.set(bytes, pointer + filled);
        used += bytes.length;
        filled += bytes.length;
      }
    } catch (error) {
      readError = error;
      return -1;
    }
    done += filled;
    const now = performance.now();
    if (now - shown >= 100) {
      shown = now;
      self.postMessage({ kind: "progress", done, total: input.size });
    }
    return filled;
  };
  core.writeOutput = (pointer, size) => output.add(core.HEAPU8.subarray(pointer, pointer + size));

  const outcome = await withTexts(core, { position, insertion }, (...pointers) =>
    core.ccall(
      "morvelin_run",
      "number",
      ["number", "number", "number", "number", "number"],
      [...pointers, kEncodings[encoding]],
      { async: true },
    ),
  );
  core.readInput = core.writeOutput = null;
  if (outcome === kDone) {
    try {
      const result = await output.finish();
      return {
        kind: "done",
        result,
        size: output.size,
        lines: core._morvelin_lines(),
        preview: output.preview.subarray(0, Math.min(output.size, kPreviewBytes)),
      };
    } catch (error) {
      return { kind: "unwritable", reason: String(error) };
    }
  }
  output.abort();
  if (writeError) return { kind: "unwritable", reason: String(writeError) };
  if (outcome === kInputUnreadable) return { kind: "unreadable", reason: String(readError) };
  return failure(core, outcome);
}
