// The progress page of a second check-up in headless Chromium: its layout
// wide and narrow, its print form, and that it fetches and logs nothing.
// Usage: node progress.test.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT
import assert from 'node:assert/strict';
import { loadChromium, writeProgressPage, serve, launch, pageRunner, runCases } from './harness.mjs';

const [scanner, folder, modulesParent] = process.argv.slice(2);
if (!scanner || !folder || !modulesParent) {
  console.error('usage: node progress.test.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT');
  process.exit(2);
}

const { html, outDir } = writeProgressPage(scanner, folder);
const server = await serve(html);
const browser = await launch(loadChromium(modulesParent));

const withPage = pageRunner(browser, server);

const box = (page, selector) => page.locator(selector).first().boundingBox();
const boxes = async (page, selector) =>
  Promise.all((await page.locator(selector).all()).map((element) => element.boundingBox()));
const cases = [];
const test = (name, body) => cases.push({ name, body });

test('the headline, the two grade bars and the lists read without a script', () =>
  withPage({ viewport: { width: 1280, height: 800 }, javaScriptEnabled: false }, async (page) => {
    assert.match(await page.locator('.hero .subtitle').innerText(),
      /^上次体检 \d{4}年\d{2}月\d{2}日：暂不能使用 3 份 → 本次 2 份$/);
    const bars = await boxes(page, '.progress-bar .status-stack');
    assert.equal(bars.length, 2);
    for (const bar of bars) assert.ok(bar.width > 850 && bar.height >= 30, 'both bars run across the panel');
    assert.ok(bars[0].y + bars[0].height <= bars[1].y, 'then above now');
    const headings = await page.locator('.progress-list h3').allInnerTexts();
    assert.deepEqual(headings, ['已可直接使用1 份', '有所改善1 份', '已移除资料2 份', '已移动或改名1 份', '仍暂不能使用2 份'],
      'the changes first, the documents still blocked last');
    assert.equal(await page.locator('.progress-list li', { hasText: '制度流程/安全/信息安全管理规定.pdf' }).locator('span').innerText(),
      '仍为可直接使用；由“制度流程/信息安全管理规定.pdf”移动或改名而来');
    assert.equal(await page.locator('.progress-list li', { hasText: '销售/报价数据_2026.csv' }).locator('span').innerText(),
      '仍为暂不能使用；由“销售/报价数据.csv”移动或改名而来；仍存在：第一版暂不支持读取此类文件');
    const row = async (label) => page.locator('.progress-table tr', { hasText: label }).first()
      .locator('.progress-change').evaluate((cell) => [cell.className, cell.textContent]);
    assert.deepEqual(await row('敏感信息：手机号码（处）'), ['progress-change worse', '↑ 1']);
    assert.deepEqual(await row('暂不能使用'), ['progress-change better', '↓ 1']);
    assert.deepEqual(await row('总文档数'), ['progress-change same', '↓ 2'], 'the count itself is neither good nor bad');
  }));

for (const [width, narrow] of [[1280, false], [600, true]]) {
  test(`at ${width} px the page ${narrow ? 'stacks the legend and keeps inside the window' : 'centres the sheet with three legend columns'}`, () =>
    withPage({ viewport: { width, height: 800 } }, async (page) => {
      const sheet = await box(page, '.report');
      const legend = await boxes(page, '.status-legend > div');
      assert.equal(legend.length, 3);
      if (narrow) {
        assert.ok(legend[0].y + legend[0].height <= legend[1].y + 1, 'one legend column');
        assert.equal(Math.round((await box(page, 'main')).width), 600);
        const padding = await page.$eval('main', (m) => getComputedStyle(m).paddingLeft);
        assert.equal(padding, '24px');
      } else {
        assert.equal(Math.round(sheet.width), 1120);
        assert.ok(Math.abs(sheet.x - (1280 - 1120) / 2) <= 1, 'centred');
        assert.ok(Math.abs(legend[0].y - legend[2].y) < 1 && legend[0].x < legend[1].x, 'three columns');
      }
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `no sideways scrolling of the page (${overflow} px)`);
      for (const item of await boxes(page, '.example-list li'))
        assert.ok(item.x >= 0 && item.x + item.width <= width + 1, 'every row inside the window');
    }));
}

test('print media: white background, no shadow, no width limit, the hero keeps its colours', () =>
  withPage({ viewport: { width: 1280, height: 800 } }, async (page) => {
    await page.emulateMedia({ media: 'print' });
    const styles = await page.evaluate(() => ({
      body: getComputedStyle(document.body).backgroundColor,
      shadow: getComputedStyle(document.querySelector('.report')).boxShadow,
      maxWidth: getComputedStyle(document.querySelector('.report')).maxWidth,
      hero: getComputedStyle(document.querySelector('.hero')).printColorAdjust,
      panel: getComputedStyle(document.querySelector('.panel')).breakInside,
    }));
    assert.deepEqual(styles, { body: 'rgb(255, 255, 255)', shadow: 'none', maxWidth: 'none', hero: 'exact', panel: 'avoid' });
  }));

await runCases(cases, { browser, server, outDir });
