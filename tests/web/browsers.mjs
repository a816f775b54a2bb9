// Debian's Chromium and Firefox ESR, headless, each behind the same small interface, so that the
// web page's tests, its benchmark and its screenshots drive both alike, through one npm client:
// puppeteer-core, Chromium over its DevTools protocol and Firefox over WebDriver BiDi. No browser
// comes from npm.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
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

  click(selector) {
    return this.page.click(selector);
  }

  press(key) {
    return this.page.keyboard.press(key);
  }

  async setFile(selector, file) {
    await (await this.page.$(selector)).uploadFile(file);
  }

  setViewport(width, height) {
    return this.page.setViewport({ width, height });
  }

  screenshot(file) {
    return this.page.screenshot({ path: file, fullPage: true });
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

  // Clicks the link; gives the file the browser saved, once whole: each browser writes a
  // download under another name (.crdownload, .part) and gives it its own at the end.
  async download(selector) {
    const before = new Set(fs.readdirSync(this.downloads));
    await this.click(selector);
    const end = Date.now() + 120_000;
    for (;;) {
      const names = fs.readdirSync(this.downloads);
      const partial = (name) => /\.(crdownload|part)$/.test(name);
      const added = names.filter((name) => !before.has(name) && !partial(name));
      if (added.length && !names.some(partial)) {
        return { file: path.join(this.downloads, added[0]), name: added[0] };
      }
      if (Date.now() > end) throw new Error("timed out waiting for the download");
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// Starts the browser; `newPage(url)` opens the page with every request it makes recorded in
// page.requests and any that is not its own refused. `downloads` is the folder for what the
// page saves (a temporary one by default); `prefs`, Firefox's settings beyond the tests' own.
// Each browser keeps its profile, with the page's storage, on disk, as a user's does.
export async function launch(name, { downloads, prefs = {} } = {}) {
  const ownDownloads = !downloads;
  downloads ??= fs.mkdtempSync(path.join(os.tmpdir(), `morvelin-${name}-downloads-`));
  const cleanUp = () => ownDownloads && fs.rmSync(downloads, { recursive: true });
  let browser;
  if (name === "chromium") {
    // Root, as the tests run in CI, has no sandbox. Chromium on Linux takes the language of its
    // own texts, such as a file field's, from the environment. Beside puppeteer's own flags
    // (no sync, metrics or background requests), these keep it from reaching out on its own:
    // no component updates, field trials or network time, no preconnect to a search engine, and
    // no looking for cast devices on the local network.
    browser = await puppeteer.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: [
        "--no-sandbox",
        "--lang=ru",
        "--disable-component-update",
        "--disable-field-trial-config",
        "--no-default-browser-check",
        "--no-service-autorun",
        "--disable-features=MediaRouter,OptimizationHints,NetworkTimeServiceQuerying," +
          "AimEnabled,PreconnectToSearch",
        "--enable-features=SkipListAccountsWithoutGaiaCookies",
      ],
      env: { ...process.env, LANGUAGE: "ru", LANG: "ru_RU.UTF-8" },
      downloadBehavior: { policy: "allow", downloadPath: downloads },
    });
  } else {
    browser = await puppeteer.launch({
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
        "intl.locale.requested": "ru",
        "intl.accept_languages": "ru-RU, ru",
        ...prefs,
      },
    });
  }
  return {
    browser,
    async newPage(url) {
      const page = new Page(await browser.newPage(), downloads);
      await page.page.setRequestInterception(true);
      page.page.on("request", (request) => {
        page.requests.push(request.url());
        return isOwnUrl(request.url(), url) ? request.continue() : request.abort();
      });
      // A browser just started may take long over its first page, setting up its profile and
      // storage while the machine is busy: more than puppeteer's 30 s, once, in Firefox.
      await page.page.goto(url, { timeout: 120_000 });
      return page;
    },
    close: () => browser.close().finally(cleanUp),
  };
}
