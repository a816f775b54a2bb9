// The pictures of scripts/screenshot-web:  node scripts/web_screenshots.mjs PAGE FOLDER
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "../tests/web/browsers.mjs";

const [pagePath, folder] = process.argv.slice(2);
const browser = await launch("chromium");
try {
  const page = await browser.newPage(pathToFileURL(path.resolve(pagePath)).href);
  await page.fill("#position", "2");
  await page.fill("#insertion", "-");
  // A letter written with a combining mark, a flag, an emoji with a skin tone and a family.
  await page.fill("#input", "йог\nи\u0306ог\nслово\n\n🇷🇺да\n👍🏽ок\n👨\u200D👩\u200D👧семья");
  await page.click("#process");
  await page.until(() => !document.querySelector("#save").hidden);
  for (const [name, width, height] of [
    ["web-page-desktop.png", 1000, 720],
    ["web-page-phone.png", 390, 844],
  ]) {
    await page.setViewport(width, height);
    await page.screenshot(path.join(folder, name));
    console.log(path.join(folder, name));
  }
} finally {
  await browser.close();
}
