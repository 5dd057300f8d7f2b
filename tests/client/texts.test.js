// The client's texts: the server's, as sent in the boot data, win key by key (texts.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load');

const texts = load('texts.js').texts;

test('texts the server sends replace the client\'s, the rest keep theirs', () => {
  texts.use({ serverUnavailable: 'S', connectionError: 'C', retry: 'R', loading: 'L', ok: 7 });
  assert.deepEqual([texts.get('serverUnavailable'), texts.get('connectionError'), texts.get('retry'),
    texts.get('loading')], ['S', 'C', 'R', 'L']);
  // Not a text: ignored.
  assert.equal(texts.get('ok'), '确定');
  assert.equal(texts.get('nosuch'), '');
  // A later boot starts again from the client's own texts.
  texts.use({});
  assert.equal(texts.get('loading'), '正在加载…');
  assert.equal(texts.get('retry'), '确定');
});

test('templates take their numbers', () => {
  texts.use(null);
  assert.equal(texts.fill('pageOf', 2, 5), '第 2 / 5 页');
  assert.equal(texts.fill('rowsOf', 11, 20, 25), '显示 11 - 20 条，共 25 条');
  texts.use({ pageOf: 'page {0} of {1} ({2})' });
  assert.equal(texts.fill('pageOf', 1, 3), 'page 1 of 3 ({2})');
});
