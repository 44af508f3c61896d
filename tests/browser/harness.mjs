// Shared by the browser test and the screenshot script: write the report of a
// folder, serve it over loopback HTTP and start Debian's Chromium on it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { appendFileSync, cpSync, readFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, unlinkSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const REPORT_NAME = 'Varnel报告.html';
export const PROGRESS_NAME = '整改进展.html';

// playwright-core is installed per build directory by `npm ci`, so it is
// resolved from there rather than from beside this file.
export function loadChromium(modulesParent) {
  const require = createRequire(path.join(path.resolve(modulesParent), 'package.json'));
  return require('playwright-core').chromium;
}

// Runs varnel-scan -o and returns the report's bytes and the temporary folder
// (the caller removes it).
export function writeReport(scanner, folder) {
  const outDir = mkdtempSync(path.join(tmpdir(), 'varnel-browser-'));
  const printed = execFileSync(scanner, ['--quiet', '-o', outDir, folder], { encoding: 'utf8' });
  const reportPath = path.join(outDir, REPORT_NAME);
  if (!printed.split('\n').includes(reportPath)) {
    rmSync(outDir, { recursive: true, force: true });
    throw new Error(`varnel-scan did not report writing ${reportPath}:\n${printed}`);
  }
  return { html: readFileSync(reportPath), outDir };
}

// Two check-ups of a copy of a folder with a rectification between them
// (the duplicate copy deleted, a phone number added to a notice, a legacy
// file converted away, a file renamed, another moved); returns the second one's progress page and the
// temporary folder (the caller removes it).
export function writeProgressPage(scanner, folder) {
  const outDir = mkdtempSync(path.join(tmpdir(), 'varnel-browser-'));
  const copy = path.join(outDir, '资料');
  cpSync(folder, copy, { recursive: true });
  const first = path.join(outDir, '第一次');
  const second = path.join(outDir, '第二次');
  execFileSync(scanner, ['--quiet', '-o', first, copy], { encoding: 'utf8' });
  unlinkSync(path.join(copy, '制度流程', '差旅费报销管理办法（副本）.md'));
  unlinkSync(path.join(copy, '制度流程', '旧版考勤制度.doc'));
  appendFileSync(path.join(copy, '人事', '员工薪酬调整通知.txt'), '\n如有疑问请致电 13912345678。\n');
  renameSync(path.join(copy, '销售', '报价数据.csv'), path.join(copy, '销售', '报价数据_2026.csv'));
  mkdirSync(path.join(copy, '制度流程', '安全'));
  renameSync(path.join(copy, '制度流程', '信息安全管理规定.pdf'), path.join(copy, '制度流程', '安全', '信息安全管理规定.pdf'));
  const printed = execFileSync(scanner, ['--quiet', '--compare', first, '-o', second, copy], { encoding: 'utf8' });
  const pagePath = path.join(second, PROGRESS_NAME);
  if (!printed.split('\n').includes(pagePath)) {
    rmSync(outDir, { recursive: true, force: true });
    throw new Error(`varnel-scan did not report writing ${pagePath}:\n${printed}`);
  }
  return { html: readFileSync(pagePath), outDir };
}

// Loopback HTTP makes the page a secure context (needed for the clipboard
// interface). Every request is recorded so a test can prove the page fetches
// nothing but itself.
export async function serve(html) {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/report.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(html);
    } else if (req.url === '/favicon.ico') {
      // Chromium asks for it of its own accord; a 404 would log a console error.
      res.writeHead(204);
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/report.html`;
  return { url, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

// Without the background-networking switches Chromium keeps calling out at
// start, which a closed network refuses.
export function launch(chromium) {
  return chromium.launch({
    executablePath: process.env.VARNEL_CHROMIUM || '/usr/bin/chromium',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}

// A runner of one case on a page of its own: a fresh context (the viewport,
// scripts on or off, granted permissions), the page loaded from the server,
// then the case. Whatever the page requests or logs is checked after the
// case: only the page itself, and no console error. With `clockStart` a fake
// clock runs from that instant until the page has loaded, then stops and
// moves only when the case runs it; the pause lies far ahead because loading
// on a busy machine takes a while.
export function pageRunner(browser, server) {
  return async function withPage(
    { viewport = { width: 1280, height: 800 }, javaScriptEnabled = true, permissions = [], initScript, clockStart },
    body,
  ) {
    const context = await browser.newContext({ viewport, javaScriptEnabled });
    if (permissions.length) await context.grantPermissions(permissions, { origin: new URL(server.url).origin });
    const page = await context.newPage();
    const requested = [];
    const errors = [];
    page.on('request', (request) => requested.push(request.url()));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    page.on('pageerror', (error) => errors.push(String(error)));
    if (initScript) await page.addInitScript(...initScript);
    if (clockStart !== undefined) await page.clock.install({ time: clockStart });
    try {
      await page.goto(server.url);
      if (clockStart !== undefined) await page.clock.pauseAt(clockStart + 10 * 60_000);
      await body(page);
      assert.deepEqual(requested, [server.url], 'the page requests nothing but itself');
      assert.deepEqual(errors, [], 'no console error');
    } finally {
      await context.close();
    }
  };
}

// Runs each case in order, then fails when the server saw a request other
// than the page (Chromium may ask for a favicon of its own accord); closes
// the browser and the server, removes `outDir` and exits with the status.
export async function runCases(cases, { browser, server, outDir }) {
  let passed = 0;
  let failed = 0;
  try {
    for (const { name, body } of cases) {
      try {
        await body();
        passed += 1;
        console.log(`ok   ${name}`);
      } catch (error) {
        failed += 1;
        console.log(`FAIL ${name}\n${error.stack ?? error}`);
      }
    }
    const others = server.requests.filter((url) => url !== '/report.html' && url !== '/favicon.ico');
    if (others.length) {
      failed += 1;
      console.log(`FAIL the server saw requests other than the page: ${others.join(', ')}`);
    }
  } finally {
    await browser.close();
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
