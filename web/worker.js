// The page's worker: runs the core (web/page_core.cpp, whose loader comes first in this script)
// on one input at a time, away from the page's thread, so that the page stays responsive and a
// run ends at once when the page ends the worker.
//
// The worker reads the input from File.stream() a buffer at a time and writes the output, as the
// core makes it, into the browser's own storage, never into a file of the user's: the page offers
// the stored result only once the run is complete. The storage is the origin private file system,
// written through a synchronous handle; where the browser does not give it to the page (Chromium
// for a page opened from disk), its cache storage, written as a stream; where neither is given
// (a page from a plain http:// address), Blobs, which the browser holds itself.
"use strict";

// The start of the output, which the output box shows.
const kPreviewBytes = 1 << 20;
// The most the browser reads at a time into the worker's memory for the input.
const kInputBytes = 1 << 20;
// What the cache's stream may hold before the worker waits for the browser to take it.
const kCacheQueueBytes = 8 << 20;

// A stored result is named after the worker that made it, which holds a lock of the same name
// while it lives, so that a worker removes what workers that have ended left, and nothing else.
const kStorePrefix = "morvelin-result-";
const kCacheKey = "https://morvelin.invalid/result";

let corePromise = null;
// The names of the core's outcomes, by their numbers, as page_core.cpp gives them.
let outcomeNames = [];
// Each worker's own: the run a worker did not finish is a leftover for the next one.
const storeName =
  kStorePrefix +
  Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(36)).join("");
// The stored result of the last run, until the page has no more use for it.
let stored = null;
// The worker's start: the core, and the storage cleaned of what earlier pages left.
let started = null;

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
    started = Promise.all([corePromise, removeLeftovers(data.previous)]).then(([core]) => {
      outcomeNames = readOutcomeNames(core);
      return core;
    });
    self.postMessage({ kind: "started", storeName });
  } else if (data.kind === "check") {
    started.then(async (core) => self.postMessage(await check(core, data)));
  } else if (data.kind === "run") {
    started.then(async (core) => self.postMessage(await run(core, data)));
  } else if (data.kind === "discard") {
    // A worker not yet started has nothing stored.
    started?.then(discard);
  }
};

// Takes the lock of this worker's name, and removes the stored results of other workers once
// their locks are free: at once those of workers that have ended (a page closed, a run
// cancelled), and those of pages still open when they close. `previous`, the page's worker before
// this one, may have stored its result too late to be seen here.
async function removeLeftovers(previous) {
  const others = new Set(previous ? [previous] : []);
  try {
    for await (const name of (await navigator.storage.getDirectory()).keys()) others.add(name);
  } catch {
    // No private file system for this page.
  }
  try {
    for (const name of await caches.keys()) others.add(name);
  } catch {
    // No cache storage for this page.
  }
  for (const name of others) {
    if (!name.startsWith(kStorePrefix)) continue;
    const remove = () => removeStored((stored) => stored === name);
    if (navigator.locks) navigator.locks.request(name, remove);
    else await remove();
  }
  navigator.locks?.request(storeName, () => new Promise(() => {}));
}

async function removeStored(chosen) {
  try {
    const folder = await navigator.storage.getDirectory();
    for await (const name of folder.keys()) {
      if (chosen(name)) await folder.removeEntry(name).catch(() => {});
    }
  } catch {
    // No private file system for this page.
  }
  try {
    for (const name of await caches.keys()) {
      if (chosen(name)) await caches.delete(name);
    }
  } catch {
    // No cache storage for this page.
  }
}

async function discard() {
  const store = stored;
  stored = null;
  await store?.remove().catch(() => {});
}

// The browser refused to store more: what the page says of a full storage.
class NoRoom extends Error {}

const isNoRoom = (error) =>
  error instanceof NoRoom ||
  error?.name === "QuotaExceededError" ||
  String(error).includes("NO_DEVICE_SPACE");

// The result in the origin private file system. A write that the browser cuts short (Firefox's
// way of saying its quota is used up) counts as a refusal.
class FileStore {
  static async open(name) {
    const folder = await navigator.storage.getDirectory();
    const handle = await folder.getFileHandle(name, { create: true });
    const access = await handle.createSyncAccessHandle();
    access.truncate(0);
    return new FileStore(folder, name, handle, access);
  }

  constructor(folder, name, handle, access) {
    Object.assign(this, { folder, name, handle, access, size: 0 });
  }

  write(bytes) {
    const written = this.access.write(bytes, { at: this.size });
    this.size += written;
    if (written !== bytes.length) throw new NoRoom();
  }

  async ready() {}

  async finish() {
    this.access.flush();
    this.access.close();
    return this.handle.getFile();
  }

  async remove() {
    this.access.close();
    await this.folder.removeEntry(this.name);
  }
}

// The result in the cache storage, as the body of one response, which the browser writes to disk
// as the worker hands it the bytes.
class CacheStore {
  static async open(name) {
    return new CacheStore(name, await caches.open(name));
  }

  constructor(name, cache) {
    this.name = name;
    this.cache = cache;
    this.size = 0;
    this.wake = null;
    const body = new ReadableStream(
      {
        start: (controller) => void (this.controller = controller),
        pull: () => this.wake?.(),
      },
      new ByteLengthQueuingStrategy({ highWaterMark: kCacheQueueBytes }),
    );
    this.stored = cache.put(kCacheKey, new Response(body));
    this.failed = this.stored.then(
      () => new Promise(() => {}),
      (error) => Promise.reject(error),
    );
    this.failed.catch(() => {});
  }

  // The core's memory is used again at once, so the stream gets a copy.
  write(bytes) {
    this.controller.enqueue(bytes.slice());
    this.size += bytes.length;
  }

  // Resolves once the browser has taken enough of what it was given; rejects once it has
  // refused it.
  async ready() {
    while (this.controller.desiredSize <= 0) {
      await Promise.race([new Promise((resolve) => (this.wake = resolve)), this.failed]);
    }
  }

  async finish() {
    this.controller.close();
    await this.stored;
    return (await this.cache.match(kCacheKey)).blob();
  }

  async remove() {
    try {
      this.controller.error(new Error("removed"));
    } catch {
      // Closed already.
    }
    await caches.delete(this.name);
  }
}

// The result as Blobs, which the browser holds in its own memory or on disk as it sees fit.
class BlobStore {
  constructor() {
    this.blobs = [];
    this.size = 0;
  }

  write(bytes) {
    this.blobs.push(new Blob([bytes]));
    this.size += bytes.length;
  }

  async ready() {}

  async finish() {
    return new Blob(this.blobs);
  }

  async remove() {
    this.blobs = [];
  }
}

// The first storage the browser gives the page, after checking that it has room for at least
// the input's size: a result is seldom smaller. Throws NoRoom with the room there is.
async function openStore(inputSize) {
  for (const open of [FileStore.open, CacheStore.open]) {
    let store;
    try {
      store = await open(storeName);
    } catch {
      continue;
    }
    const { quota, usage } = await navigator.storage.estimate();
    if (quota - usage < inputSize) {
      await store.remove().catch(() => {});
      throw Object.assign(new NoRoom(), { free: quota - usage });
    }
    return store;
  }
  return new BlobStore();
}

// The input changed while it was read: it gave more or fewer bytes than its size.
class InputChanged extends Error {}

// The input as the browser reads it, a buffer at a time. Where the browser reads a file as a
// stream of bytes, the reads take turns in two pieces of memory, each read going into the memory
// of the one two before, so that a gigabyte leaves no garbage behind it and the next read may
// start as soon as a buffer has come; otherwise each buffer is one the browser chose.
class Input {
  constructor(blob) {
    const stream = blob.stream();
    try {
      this.reader = stream.getReader({ mode: "byob" });
      this.memory = [new ArrayBuffer(kInputBytes), new ArrayBuffer(kInputBytes)];
    } catch {
      this.reader = stream.getReader();
      this.memory = null;
    }
    this.turn = 0;
    this.size = blob.size;
    this.read = 0;
    this.ahead = null;
  }

  // The next buffer, or null at the end. It stays the caller's until the next but one.
  next() {
    const next = this.ahead ?? this.readOne();
    this.ahead = null;
    return next;
  }

  // Starts reading the next buffer, into the other memory than the last one's, so that the
  // browser reads while the core works on the last.
  readAhead() {
    this.ahead ??= this.readOne();
    this.ahead.catch(() => {});
  }

  async readOne() {
    const turn = this.turn;
    this.turn ^= 1;
    const { done, value } = await (this.memory
      ? this.reader.read(new Uint8Array(this.memory[turn]))
      : this.reader.read());
    if (this.memory && value) this.memory[turn] = value.buffer;
    if (done) {
      if (this.read !== this.size) throw new InputChanged();
      return null;
    }
    this.read += value.length;
    if (this.read > this.size) throw new InputChanged();
    return value;
  }
}

// The start of the output, as much as the output box shows.
class Preview {
  constructor() {
    this.bytes = new Uint8Array(kPreviewBytes);
    this.size = 0;
  }

  add(bytes) {
    if (this.size >= kPreviewBytes) return;
    const taken = bytes.subarray(0, kPreviewBytes - this.size);
    this.bytes.set(taken, this.size);
    this.size += taken.length;
  }
}

// The text of a NUL-terminated UTF-8 string in the core's memory.
function cString(core, pointer) {
  const bytes = core.HEAPU8.subarray(pointer);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

function readOutcomeNames(core) {
  const names = [];
  for (let pointer; (pointer = core._morvelin_outcome_name(names.length));) {
    names.push(cString(core, pointer));
  }
  return names;
}

// The name of what a call of the core returned.
const outcome = (number) => outcomeNames[number] ?? "Failed";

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

// What the page is told of a call that failed: the position that is not an integer, the first
// character of the insertion that the input's encoding cannot hold, the memory running out, or
// another failure.
function failure(core, name) {
  if (name === "PositionNotAnInteger") return { kind: "position" };
  if (name === "InsertionUnencodable") {
    return { kind: "unencodable", character: cString(core, core._morvelin_message()) };
  }
  return name === "OutOfMemory" ? { kind: "memory" } : { kind: "failed" };
}

// Calls `use` with the position, the insertion and the encoding's name in the core's memory, as
// the six arguments the core takes for them.
function withTexts(core, { position, insertion, encoding }, use) {
  const encoder = new TextEncoder();
  return withBytes(core, encoder.encode(position), (at, length) =>
    withBytes(core, encoder.encode(insertion), (insertionAt, insertionLength) =>
      withBytes(core, encoder.encode(encoding), (encodingAt, encodingLength) =>
        use(at, length, insertionAt, insertionLength, encodingAt, encodingLength),
      ),
    ),
  );
}

// Whether a run with these texts can start: the position as the window reads it, then the
// insertion in the input's encoding, in the order morvelin-cli checks them.
async function check(core, texts) {
  const name = outcome(await withTexts(core, texts, core._morvelin_check));
  return name === "Done" ? { kind: "checked" } : failure(core, name);
}

const noRoom = (error) => ({ kind: "no-room", free: error.free ?? null });

async function run(core, { input, ...texts }) {
  await discard();
  let store;
  try {
    store = await openStore(input.size);
  } catch (error) {
    return noRoom(error);
  }
  const source = new Input(input);
  const preview = new Preview();
  let readError = null;
  let writeError = null;
  let shown = 0;

  // The core writes its output through this as it makes it, from inside its loop, which no
  // JavaScript exception may cross: a write that fails is kept, and ends the run after the call.
  core.writeOutput = (pointer, size) => {
    if (writeError) return;
    const bytes = core.HEAPU8.subarray(pointer, pointer + size);
    preview.add(bytes);
    try {
      store.write(bytes);
    } catch (error) {
      writeError = error;
    }
  };

  // The worker drives the run: each buffer the browser reads goes straight into the core's
  // memory, where the core takes it, once the storage has taken the output so far.
  let name = outcome(await withTexts(core, texts, core._morvelin_begin));
  try {
    while (name === "Done" && !writeError) {
      await store.ready();
      const bytes = await source.next().catch((error) => {
        readError = error;
        return null;
      });
      if (!bytes) break;
      // The browser reads the next buffer while the core works on this one.
      source.readAhead();
      for (let at = 0; at < bytes.length && name === "Done";) {
        const space = core._morvelin_space();
        const size = Math.min(core._morvelin_space_size(), bytes.length - at);
        core.HEAPU8.set(bytes.subarray(at, at + size), space);
        at += size;
        name = outcome(core._morvelin_commit(size));
      }
      const now = performance.now();
      if (now - shown >= 100) {
        shown = now;
        self.postMessage({ kind: "progress", done: source.read, total: input.size });
      }
    }
  } catch (error) {
    writeError = error;
  }
  if (name === "Done" && !readError && !writeError) name = outcome(core._morvelin_end());
  else core._morvelin_drop();
  core.writeOutput = null;
  let result = null;
  if (name === "Done" && !readError && !writeError) {
    try {
      result = await store.finish();
    } catch (error) {
      writeError = error;
    }
  }
  if (!result) {
    await store.remove().catch(() => {});
    if (writeError) {
      return isNoRoom(writeError) ? noRoom(writeError) : { kind: "unwritable" };
    }
    if (readError) {
      return { kind: "unreadable", changed: readError instanceof InputChanged };
    }
    return failure(core, name);
  }
  stored = store;
  return {
    kind: "done",
    result,
    size: store.size,
    lines: core._morvelin_lines(),
    preview: preview.bytes.subarray(0, preview.size),
  };
}
