// Debian's Chromium and Firefox ESR, headless, each behind the same small interface, so that the
// web page's tests, its benchmark and its screenshots drive both alike: Chromium through
// playwright-core, Firefox through puppeteer-core over WebDriver BiDi. No browser comes from npm.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";

export const kBrowsers = ["chromium", "firefox"];

// What a page may ask for besides itself: the worker it makes from its own text, and its empty
// icon.
export const isOwnUrl = (url, pageUrl) =>
  url === pageUrl || url.startsWith("blob:") || url.startsWith("data:");

class Page {
  constructor(page, downloads) {
    this.page = page;
    this.downloads = downloads;
    this.requests = [];
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  // Sets a field's text as pasting would, whatever characters it holds.
  fill(selector, text) {
    return this.evaluate(
      ([selector, text]) => {
        const field = document.querySelector(selector);
        field.value = text;
        field.dispatchEvent(new Event("input", { bubbles: true }));
      },
      [selector, text],
    );
  }

  value(selector) {
    return this.evaluate((selector) => document.querySelector(selector).value, selector);
  }

  text(selector) {
    return this.evaluate((selector) => document.querySelector(selector).textContent, selector);
  }

  shown(selector) {
    return this.evaluate((selector) => !document.querySelector(selector).hidden, selector);
  }

  // Waits until fn, run in the page, gives a true value; up to `seconds`.
  async until(fn, arg, seconds = 60) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      if (await this.evaluate(fn, arg)) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${fn}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
}

class ChromiumPage extends Page {
  click(selector) {
    return this.page.click(selector);
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  setFile(selector, file) {
    return this.page.setInputFiles(selector, file);
  }

  // Clicks the link; gives the file the browser saved and the name it offered for it.
  async download(selector) {
    const [download] = await Promise.all([
      this.page.waitForEvent("download"),
      this.click(selector),
    ]);
    return { file: await download.path(), name: download.suggestedFilename() };
  }

  setViewport(width, height) {
    return this.page.setViewportSize({ width, height });
  }

  screenshot(file) {
    return this.page.screenshot({ path: file, fullPage: true });
  }
}

class FirefoxPage extends Page {
  click(selector) {
    return this.page.click(selector);
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  async setFile(selector, file) {
    await (await this.page.$(selector)).uploadFile(file);
  }

  // Firefox saves into the folder of its profile's settings; the file is whole once its .part
  // is gone.
  async download(selector) {
    const before = new Set(fs.readdirSync(this.downloads));
    await this.click(selector);
    const end = Date.now() + 120_000;
    for (;;) {
      const names = fs.readdirSync(this.downloads);
      const added = names.filter((name) => !before.has(name));
      if (added.length && !names.some((name) => name.endsWith(".part"))) {
        return { file: path.join(this.downloads, added[0]), name: added[0] };
      }
      if (Date.now() > end) throw new Error("timed out waiting for the download");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  setViewport(width, height) {
    return this.page.setViewport({ width, height });
  }

  screenshot(file) {
    return this.page.screenshot({ path: file, fullPage: true });
  }
}

// Starts the browser; `newPage(url)` opens the page with every request it makes recorded in
// page.requests and any that is not its own refused. `downloads` is the folder for what the
// page saves (a temporary one by default); `profile`, for Chromium, a folder that keeps a
// profile as a user's does, rather than a private one that holds all it keeps in memory.
export async function launch(name, { scale = 1, downloads, profile } = {}) {
  const ownDownloads = !downloads;
  downloads ??= fs.mkdtempSync(path.join(os.tmpdir(), `morvelin-${name}-downloads-`));
  const cleanUp = () => ownDownloads && fs.rmSync(downloads, { recursive: true });
  if (name === "chromium") {
    // Root, as the tests run in CI, has no sandbox. Chromium on Linux takes the language of its
    // own texts, such as a file field's, from the environment.
    const options = {
      executablePath: "/usr/bin/chromium",
      args: ["--no-sandbox", "--lang=ru"],
      env: { ...process.env, LANGUAGE: "ru", LANG: "ru_RU.UTF-8" },
    };
    const pageOptions = { acceptDownloads: true, deviceScaleFactor: scale, locale: "ru-RU" };
    let context;
    let close;
    if (profile) {
      const persistent = { ...options, ...pageOptions, downloadsPath: downloads };
      context = await chromium.launchPersistentContext(profile, persistent);
      close = () => context.close();
    } else {
      const browser = await chromium.launch({ ...options, downloadsPath: downloads });
      context = await browser.newContext(pageOptions);
      close = () => browser.close();
    }
    return {
      context,
      async newPage(url) {
        const page = new ChromiumPage(await context.newPage(), downloads);
        await page.page.route("**/*", (route) => {
          const requested = route.request().url();
          page.requests.push(requested);
          return isOwnUrl(requested, url) ? route.continue() : route.abort();
        });
        await page.page.goto(url);
        return page;
      },
      close: () => close().finally(cleanUp),
    };
  }
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: "/usr/bin/firefox-esr",
    headless: true,
    extraPrefsFirefox: {
      "browser.download.folderList": 2,
      "browser.download.dir": downloads,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.start_downloads_in_tmp_dir": false,
      "browser.helperApps.neverAsk.saveToDisk": "text/plain",
      "layout.css.devPixelsPerPx": String(scale),
      "intl.locale.requested": "ru",
      "intl.accept_languages": "ru-RU, ru",
    },
  });
  return {
    async newPage(url) {
      const page = new FirefoxPage(await browser.newPage(), downloads);
      await page.page.setRequestInterception(true);
      page.page.on("request", (request) => {
        page.requests.push(request.url());
        return isOwnUrl(request.url(), url) ? request.continue() : request.abort();
      });
      await page.page.goto(url);
      return page;
    },
    close: () => browser.close().finally(cleanUp),
  };
}
