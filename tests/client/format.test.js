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
