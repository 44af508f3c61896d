// Writes a full-page PNG of the report of a folder, 1280 px wide; with
// "progress", of the progress page of a second check-up of it instead.
// Usage: node screenshot.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT OUT.png [progress]
import { rmSync } from 'node:fs';
import { loadChromium, writeReport, writeProgressPage, serve, launch } from './harness.mjs';

const [scanner, folder, modulesParent, outPng, which] = process.argv.slice(2);
if (!outPng || (which && which !== 'progress')) {
  console.error('usage: node screenshot.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT OUT.png [progress]');
  process.exit(2);
}

const { html, outDir } = which ? writeProgressPage(scanner, folder) : writeReport(scanner, folder);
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
