// Pages of grid rows and sets of selected indices (paging.js).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('./load');

const P = load('format.js', 'paging.js').paging;

test('pages and the rows shown on a page', () => {
  const cases = [
    // [rows, pageSize, page, pages, from, to]
    [0, 0, 0, 1, 0, 0],
    [25, 0, 3, 1, 0, 25],
    [25, 10, 0, 3, 0, 10],
    [25, 10, 2, 3, 20, 25],
    [25, 10, 9, 3, 20, 25],
    [25, 10, -1, 3, 0, 10],
    [0, 10, 0, 1, 0, 0],
    [20, 10, 1, 2, 10, 20],
  ];
  for (const [n, ps, pg, pages, from, to] of cases) {
    const what = JSON.stringify([n, ps, pg]);
    assert.equal(P.pageCount(n, ps), pages, what);
    assert.deepEqual(P.pageRange(n, ps, pg), { from, to }, what);
  }
});

test('index sets stay sorted, without duplicates, and are copies', () => {
  const set = [5, 1];
  assert.deepEqual(P.withIndex(set, 3, true), [1, 3, 5]);
  assert.deepEqual(P.withIndex(set, 5, true), [1, 5]);
  assert.deepEqual(P.withIndex(set, 5, false), [1]);
  assert.deepEqual(P.withIndex(undefined, 2, true), [2]);
  assert.deepEqual(set, [5, 1]);
  assert.deepEqual(P.withRange([1, 7], 2, 5, true), [1, 2, 3, 4, 7]);
  assert.deepEqual(P.withRange([1, 2, 3, 7], 0, 3, false), [3, 7]);
});
