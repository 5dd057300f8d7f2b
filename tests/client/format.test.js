// Number, date, colour and text helpers of the browser client (format.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load');

const F = load('format.js').format;

test('a number edit clamps, rounds and drops commas when the edit is done', () => {
  const cases = [
    // [props, typed, shown]
    [{}, '1,234.5', '1234.5'],
    [{}, '  ', ''],
    [{ decimals: 2 }, '3.14159', '3.14'],
    [{ decimals: 0 }, '2.5', '3'],
    [{ min: 1, max: 10 }, '0', '1'],
    [{ min: 1, max: 10 }, '12', '10'],
    [{ min: 5 }, 'abc', '5'],
    [{}, 'abc', '0'],
    [{ min: null, max: null, decimals: -1 }, '-7', '-7'],
    [{}, null, ''],
  ];
  for (const [p, typed, shown] of cases) assert.equal(F.formatNumber(p, typed), shown, JSON.stringify([p, typed]));
  assert.equal(F.numberChars('1a2,3.4-x'), '123.4-');
});

test('the letter case of an edit', () => {
  assert.equal(F.charCase('upper', 'aBc'), 'ABC');
  assert.equal(F.charCase('lower', 'aBc'), 'abc');
  assert.equal(F.charCase('normal', 'aBc'), 'aBc');
});

test('date and time pickers: native input type and value both ways', () => {
  const cases = [
    // [kind, date, time, input type, input value]
    ['date', '2024-02-29', '13:05:09', 'date', '2024-02-29'],
    ['time', '2024-02-29', '13:05:09', 'time', '13:05:09'],
    ['datetime', '2024-02-29', '13:05:09', 'datetime-local', '2024-02-29T13:05:09'],
    ['datetime', '2024-02-29', '', 'datetime-local', '2024-02-29T00:00:00'],
    ['datetime', '', '13:05:09', 'datetime-local', ''],
    ['date', undefined, undefined, 'date', ''],
  ];
  for (const [kind, date, time, type, value] of cases) {
    assert.equal(F.dateInputType(kind), type, kind);
    assert.equal(F.dateInputValue(kind, date, time), value, JSON.stringify([kind, date, time]));
  }
  const reads = [
    // [kind, input value, values reported]
    ['date', '2024-02-29', { date: '2024-02-29' }],
    ['date', '', {}],
    ['time', '13:05', { time: '13:05:00' }],
    ['time', '13:05:09', { time: '13:05:09' }],
    ['datetime', '2024-02-29T13:05', { date: '2024-02-29', time: '13:05:00' }],
    ['datetime', '2024-02-29', { date: '2024-02-29', time: '00:00:00' }],
  ];
  for (const [kind, v, want] of reads) assert.deepEqual(F.readDateInput(kind, v), want, JSON.stringify([kind, v]));
});

test('default text colours follow the lightness of the background', () => {
  assert.deepEqual(F.textColors('#ffffff'), { fg: '#1f1f1f', muted: '#6b6b6b' });
  assert.deepEqual(F.textColors('#000080'), { fg: '#f2f2f2', muted: '#bdbdbd' });
  for (const none of [null, '', 'red', '#fff', '#12345g']) assert.equal(F.textColors(none), null, String(none));
  // Mid grey counts as dark, silver as light.
  assert.equal(F.textColors('#808080').fg, '#f2f2f2');
  assert.equal(F.textColors('#c0c0c0').fg, '#1f1f1f');
});

test('application colours are made legible: dark text darkens, light text lightens, else its background darkens', () => {
  const cases = [
    // [text, background, large text, what changes]
    ['#1f1f1f', '#ffffff', false, 'nothing'],
    ['#8f959e', '#ffffff', false, 'fg'],
    ['#1677ff', '#e8f3ff', false, 'fg'],
    ['#c0c0c0', '#202020', false, 'nothing'],
    ['#707070', '#202020', false, 'fg'],
    ['#ffffff', '#00b578', false, 'bg'],
    ['#ffffff', '#ff8f1f', true, 'bg'],
  ];
  for (const [fg, bg, large, change] of cases) {
    const r = F.legible(fg, bg, large);
    const what = fg + ' on ' + bg;
    assert.ok(F.contrast(r.fg, r.bg) >= (large ? 3 : 4.5), what + ': ' + JSON.stringify(r));
    assert.equal(r.fg === fg ? (r.bg === bg ? 'nothing' : 'bg') : 'fg', change, what);
    if (change === 'fg') assert.equal(F.luminance(r.fg) < F.luminance(fg), F.luminance(fg) < F.luminance(bg), what + ' went the wrong way');
  }
  // Large text needs less: white on this orange only darkens the background for small text.
  assert.equal(F.legible('#ffffff', '#c06000', true).bg, '#c06000');
  assert.notEqual(F.legible('#ffffff', '#c06000', false).bg, '#c06000');
  for (const bad of [['red', '#ffffff'], ['#ffffff', ''], ['#fff', '#000000']]) assert.equal(F.legible(bad[0], bad[1]), null);
});

test('fonts, alignment, theme names and cookies', () => {
  assert.equal(F.fontFamily(''), '');
  assert.match(F.fontFamily('微软"雅黑\\'), /^"微软雅黑", "Microsoft YaHei"/);
  assert.equal(F.textAlign('center'), 'center');
  assert.equal(F.textAlign('justify'), '');
  assert.equal(F.themeName('uni_dark', 'uni_win10'), 'uni_dark');
  assert.equal(F.themeName('../x', 'uni_win10'), 'uni_win10');
  assert.equal(F.themeName(undefined, 'uni_win10'), 'uni_win10');
  assert.equal(F.cookieText({ name: 'a', value: 'b%20c' }), 'a=b%20c; path=/; SameSite=Lax');
  assert.equal(F.cookieText({ name: 'a', value: '', path: '/app', expires: 'Thu, 01 Jan 1970 00:00:00 GMT' }),
    'a=; path=/app; expires=Thu, 01 Jan 1970 00:00:00 GMT; SameSite=Lax');
});
