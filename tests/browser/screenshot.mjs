// Writes a full-page PNG of the report of a folder, 1280 px wide.
// Usage: node screenshot.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT OUT.png
import { rmSync } from 'node:fs';
import { loadChromium, writeReport, serve, launch } from './harness.mjs';

const [scanner, folder, modulesParent, outPng] = process.argv.slice(2);
if (!outPng) {
  console.error('usage: node screenshot.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT OUT.png');
  process.exit(2);
}

const { html, outDir } = writeReport(scanner, folder);
const server = await serve(html);
const browser = await launch(loadChromium(modulesParent));
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(server.url);
  await page.screenshot({ path: outPng, fullPage: true });
  console.log(outPng);
} finally {
  await browser.close();
  await server.close();
  rmSync(outDir, { recursive: true, force: true });
}
