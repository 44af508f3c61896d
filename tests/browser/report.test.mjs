// The report's dialog, clipboard button and media rules, checked in headless
// Chromium: things that only a real browser lays out and runs.
// Usage: node report.test.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT
import assert from 'node:assert/strict';
import { loadChromium, writeReport, serve, launch, pageRunner, runCases } from './harness.mjs';

const [scanner, folder, modulesParent] = process.argv.slice(2);
if (!scanner || !folder || !modulesParent) {
  console.error('usage: node report.test.mjs VARNEL_SCAN FOLDER NODE_MODULES_PARENT');
  process.exit(2);
}

const OPENER = '#open-contact-modal';
const MODAL = '#contact-modal';
const COPY = '#copy-wechat';
const RESET_MS = 2200;
const CLOCK_START = Date.UTC(2026, 0, 5, 9, 0, 0);

const { html, outDir } = writeReport(scanner, folder);
const server = await serve(html);
const browser = await launch(loadChromium(modulesParent));

// Each case gets its own context and page; the fake clock of a case starts
// at CLOCK_START, so the 2200 ms are exact.
const runOnPage = pageRunner(browser, server);
const withPage = ({ fakeClock = false, ...options }, body) =>
  runOnPage({ ...options, clockStart: fakeClock ? CLOCK_START : undefined }, body);

const dialogState = (page) => page.evaluate(([modal]) => {
  const container = document.querySelector(modal);
  return {
    open: container.classList.contains('is-open'),
    ariaHidden: container.getAttribute('aria-hidden'),
    bodyOverflow: document.body.style.overflow,
    focused: document.activeElement?.id ?? '',
  };
}, [MODAL]);

const copyButtonState = (page) => page.$eval(COPY, (button) => ({
  text: button.textContent,
  success: button.classList.contains('copy-success'),
}));

const box = async (page, selector) => page.locator(selector).boundingBox();

const INITIAL_COPY = { text: '复制微信号', success: false };
const COPIED = { text: '✓ 已复制微信号', success: true };
const FAILED = { text: '复制失败，请手动选择号码', success: false };

// The clipboard interface and the copy command stubbed before the page runs;
// the stub records what the copy command saw.
const stubClipboard = ({ writeText, execCommand }) => {
  if (writeText === 'missing') {
    Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined });
  } else if (writeText === 'rejects') {
    Object.defineProperty(Navigator.prototype, 'clipboard', {
      get: () => ({ writeText: () => Promise.reject(new DOMException('denied', 'NotAllowedError')) }),
    });
  }
  window.copyCommands = [];
  document.execCommand = (command) => {
    const area = document.querySelector('textarea');
    window.copyCommands.push({ command, text: area?.value, readOnly: area?.readOnly });
    return execCommand;
  };
};

const cases = [];
const test = (name, body) => cases.push({ name, body });

test('the call-to-action link opens the dialog in place, locks scrolling and focuses the copy button', () =>
  withPage({}, async (page) => {
    assert.deepEqual(await dialogState(page), { open: false, ariaHidden: 'true', bodyOverflow: '', focused: '' });
    assert.equal(await page.locator('.contact-dialog').isVisible(), false);

    await page.locator(OPENER).scrollIntoViewIfNeeded();
    const scrollBefore = await page.evaluate(() => window.scrollY);
    await page.click(OPENER);

    assert.equal(page.url(), server.url, 'the address keeps no #contact-modal');
    assert.deepEqual(await dialogState(page),
      { open: true, ariaHidden: 'false', bodyOverflow: 'hidden', focused: 'copy-wechat' });
    assert.equal(await page.locator('.contact-dialog').isVisible(), true);
    assert.equal(await page.evaluate(() => window.scrollY), scrollBefore, 'no jump to the anchor');

    // The wheel over the backdrop must not scroll the page behind it.
    await page.mouse.move(5, 400);
    await page.mouse.wheel(0, -600);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.scrollY), scrollBefore);
  }));

const closings = [
  ['Escape', (page) => page.keyboard.press('Escape')],
  ['the × button', (page) => page.click('.modal-close')],
  ['the 关闭 button', (page) => page.click('.modal-button.secondary')],
  ['a click on the backdrop', (page) => page.locator(MODAL).click({ position: { x: 5, y: 5 } })],
];
for (const [way, close] of closings) {
  test(`${way} closes the dialog and gives the focus back to the link`, () =>
    withPage({}, async (page) => {
      await page.click(OPENER);
      await close(page);
      assert.deepEqual(await dialogState(page),
        { open: false, ariaHidden: 'true', bodyOverflow: '', focused: 'open-contact-modal' });
      assert.equal(await page.locator('.contact-dialog').isVisible(), false);
      assert.equal(page.url(), server.url);
    }));
}

test('clicks inside the dialog box leave it open', () =>
  withPage({}, async (page) => {
    await page.click(OPENER);
    for (const inside of ['.contact-qr img', '.contact-qr', '#contact-modal-title', '.contact-number',
      '.contact-explain', '.contact-modal-actions']) {
      await page.click(inside);
      assert.equal((await dialogState(page)).open, true, `after a click on ${inside}`);
    }
  }));

test('Escape does nothing while the dialog is closed', () =>
  withPage({}, async (page) => {
    // Open and close once, so a focus element is remembered; Escape on the
    // closed dialog must not pull the focus back to it.
    await page.click(OPENER);
    await page.keyboard.press('Escape');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Escape');
    assert.deepEqual(await dialogState(page), { open: false, ariaHidden: 'true', bodyOverflow: '', focused: '' });
  }));

test('copying with clipboard permission shows the green success text, copies the number and resets after 2200 ms',
  () => withPage({ permissions: ['clipboard-read', 'clipboard-write'], fakeClock: true }, async (page) => {
    await page.click(OPENER);
    const contact = await page.getAttribute(COPY, 'data-contact');
    assert.match(contact, /\S/);
    const idleBackground = await page.$eval(COPY, (b) => getComputedStyle(b).backgroundColor);

    await page.click(COPY);
    await page.waitForFunction((copy) => document.querySelector(copy).classList.contains('copy-success'), COPY);
    assert.deepEqual(await copyButtonState(page), COPIED);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), contact);
    const [green, shown] = await page.$eval(COPY, (b) => {
      const probe = document.createElement('i');
      probe.style.color = getComputedStyle(document.documentElement).getPropertyValue('--green');
      document.body.append(probe);
      const resolved = getComputedStyle(probe).color;
      probe.remove();
      return [resolved, getComputedStyle(b).backgroundColor];
    });
    assert.equal(shown, green);
    assert.notEqual(shown, idleBackground);

    await page.clock.runFor(RESET_MS - 1);
    assert.deepEqual(await copyButtonState(page), COPIED);
    await page.clock.runFor(1);
    assert.deepEqual(await copyButtonState(page), INITIAL_COPY);
  }));

// Counts finished clipboard writes, so a case can wait for the second one
// before it moves the clock.
const countWrites = () => {
  const write = Clipboard.prototype.writeText;
  window.clipboardWrites = 0;
  Clipboard.prototype.writeText = function (text) {
    return write.call(this, text).finally(() => { window.clipboardWrites += 1; });
  };
};

test('two quick copies: the text returns 2200 ms after the first click', () =>
  withPage({ permissions: ['clipboard-read', 'clipboard-write'], fakeClock: true, initScript: [countWrites] },
    async (page) => {
      await page.click(OPENER);
      await page.click(COPY);
      await page.waitForFunction(() => window.clipboardWrites === 1);
      await page.clock.runFor(1000);
      await page.click(COPY);
      await page.waitForFunction(() => window.clipboardWrites === 2);
      assert.deepEqual(await copyButtonState(page), COPIED);
      await page.clock.runFor(RESET_MS - 1000);
      assert.deepEqual(await copyButtonState(page), INITIAL_COPY);
    }));

// When the clipboard interface is missing or refuses, the copy command runs on
// a read-only text area holding the number, which is removed again.
const fallbacks = [
  { writeText: 'rejects', execCommand: false, shows: FAILED },
  { writeText: 'rejects', execCommand: true, shows: COPIED },
  { writeText: 'missing', execCommand: false, shows: FAILED },
  { writeText: 'missing', execCommand: true, shows: COPIED },
];
for (const stub of fallbacks) {
  test(`clipboard ${stub.writeText}, copy command ${stub.execCommand}: "${stub.shows.text}", reset after 2200 ms`, () =>
    withPage({ initScript: [stubClipboard, stub], fakeClock: true }, async (page) => {
      await page.click(OPENER);
      const contact = await page.getAttribute(COPY, 'data-contact');
      await page.click(COPY);
      await page.waitForFunction((copy) => document.querySelector(copy).textContent !== '复制微信号', COPY);
      assert.deepEqual(await copyButtonState(page), stub.shows);
      assert.deepEqual(await page.evaluate(() => window.copyCommands),
        [{ command: 'copy', text: contact, readOnly: true }]);
      assert.equal(await page.locator('textarea').count(), 0, 'the text area is removed');

      await page.clock.runFor(RESET_MS - 1);
      assert.deepEqual(await copyButtonState(page), stub.shows);
      await page.clock.runFor(1);
      assert.deepEqual(await copyButtonState(page), INITIAL_COPY);
    }));
}

test('print media hides the call-to-action button and the open dialog, keeps the contact boxes', () =>
  withPage({}, async (page) => {
    await page.click(OPENER);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('.cta-button').isVisible(), false);
    assert.equal(await page.locator(MODAL).isVisible(), false);
    assert.equal(await page.locator('.contact-box').count(), 2);
    for (const contactBox of await page.locator('.contact-box').all()) {
      assert.equal(await contactBox.isVisible(), true);
    }
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.locator('.cta-button').isVisible(), true);
    assert.equal(await page.locator(MODAL).isVisible(), true);
  }));

// The QR code sits beside the details in a wide window and above them in a
// narrow one, where the box scrolls inside the window.
for (const [width, stacked] of [[1280, false], [600, true]]) {
  test(`at ${width} px the open dialog ${stacked ? 'stacks in one column' : 'has two columns'}`, () =>
    withPage({ viewport: { width, height: 700 } }, async (page) => {
      await page.click(OPENER);
      const qr = await box(page, '.contact-qr');
      const detail = await box(page, '.contact-detail');
      const dialog = await box(page, '.contact-dialog');
      if (stacked) {
        assert.ok(Math.abs(qr.x - detail.x) < 1 && qr.y + qr.height <= detail.y + 1, 'QR above the details');
        assert.ok(Math.abs(qr.width - detail.width) < 1, 'one column');
        assert.ok(dialog.height <= 700 - 28 + 1, 'the box fits the window');
        const actions = await page.locator('.contact-modal-actions .modal-button').all();
        const [first, second] = await Promise.all(actions.map((a) => a.boundingBox()));
        assert.ok(first.y + first.height <= second.y + 1, 'buttons stacked');
      } else {
        assert.ok(qr.x + qr.width <= detail.x + 1 && Math.abs(qr.y - detail.y) < 1, 'QR beside the details');
      }
      assert.ok(dialog.x >= 0 && dialog.x + dialog.width <= width, 'the box is inside the window');
    }));
}

await runCases(cases, { browser, server, outDir });
