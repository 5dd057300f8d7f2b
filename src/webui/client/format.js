/*
 * Pure formatting helpers: numbers, letter case, dates of the native pickers, colours, fonts and
 * the few texts the client builds for the browser (cookies, theme names). No DOM; node loads it.
 */
(function (T) {
  'use strict';

  // A number from a property, or `d` when it is absent or not a number.
  function num(v, d) {
    var n = Number(v);
    return (v === null || v === undefined || v === '' || isNaN(n)) ? d : n;
  }

  function isSet(v) { return v !== null && v !== undefined; }

  // What a number edit shows after editing: commas dropped, clamped to min/max (a text that is
  // not a number becomes min, or 0), with `decimals` places when that is 0 or more.
  function formatNumber(p, t) {
    var s = String(isSet(t) ? t : '').trim().replace(/,/g, '');
    if (s === '') return '';
    var n = Number(s);
    if (isNaN(n)) n = num(p.min, 0);
    if (isSet(p.min) && n < p.min) n = p.min;
    if (isSet(p.max) && n > p.max) n = p.max;
    var d = num(p.decimals, -1);
    return d >= 0 ? n.toFixed(d) : String(n);
  }

  // The characters a number edit accepts while typing.
  function numberChars(t) {
    return String(t).replace(/[^0-9.\-]/g, '');
  }

  function charCase(mode, t) {
    if (mode === 'upper') return t.toUpperCase();
    if (mode === 'lower') return t.toLowerCase();
    return t;
  }

  function textAlign(v) {
    return v === 'center' || v === 'right' || v === 'left' ? v : '';
  }

  // The native input behind a date/time picker kind.
  function dateInputType(kind) {
    return kind === 'time' ? 'time' : (kind === 'datetime' ? 'datetime-local' : 'date');
  }

  // The native input's value for the server's `date` (yyyy-MM-dd) and `time` (HH:mm:ss).
  // Kinds other than date and time take the datetime form.
  function dateInputValue(kind, date, time) {
    if (kind === 'date') return date || '';
    if (kind === 'time') return time || '';
    return date ? date + 'T' + (time || '00:00:00') : '';
  }

  function withSeconds(t) {
    return t.length === 5 ? t + ':00' : t;
  }

  // The `date` and `time` values a native input's text stands for; an empty input changes nothing.
  function readDateInput(kind, v) {
    if (!v) return {};
    if (kind === 'date') return { date: v };
    if (kind === 'time') return { time: withSeconds(v) };
    var parts = v.split('T');
    return { date: parts[0], time: withSeconds(parts[1] || '00:00:00') };
  }

  var FONT_STACK = '"Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans SC", "PingFang SC", "Source Han Sans SC", sans-serif';

  function fontFamily(name) {
    if (!name) return '';
    return '"' + String(name).replace(/["\\]/g, '') + '", ' + FONT_STACK;
  }

  // Relative luminance of a "#rrggbb" colour, or -1 when it is not one.
  function luminance(css) {
    var m = /^#([0-9a-f]{6})$/i.exec(String(css || ''));
    if (!m) return -1;
    var n = parseInt(m[1], 16);
    var ch = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map(function (v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.045) / 1.055, 2.4);
    });
    return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
  }

  // Default text colours that stay readable on an application's background: dark on light
  // colours, light on dark ones; null when the background is the theme's own.
  function textColors(bg) {
    var l = luminance(bg);
    if (l < 0) return null;
    var light = l > 0.35;
    return { fg: light ? '#1f1f1f' : '#f2f2f2', muted: light ? '#6b6b6b' : '#bdbdbd' };
  }

  function contrast(a, b) {
    var la = luminance(a), lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  // "#rrggbb" moved by `t` (0..1) towards the colour `to` ("#000000" or "#ffffff").
  function mix(css, to, t) {
    var a = parseInt(css.slice(1), 16), b = parseInt(to.slice(1), 16);
    var out = 0;
    for (var shift = 16; shift >= 0; shift -= 8) {
      var x = (a >> shift) & 255, y = (b >> shift) & 255;
      out = (out << 8) | Math.round(x + (y - x) * t);
    }
    return '#' + (0x1000000 + out).toString(16).slice(1);
  }

  // The first colour on the way from `css` to `to` that reaches the ratio `need` against
  // `other`, or null when not even `to` does.
  function towards(css, to, other, need) {
    for (var t = 0.025; t <= 1.0001; t += 0.025) {
      var c = mix(css, to, Math.min(1, t));
      if (contrast(c, other) >= need) return c;
    }
    return null;
  }

  // Colours an application chose for a text and what lies behind it ("#rrggbb" each), made
  // legible: {fg, bg} kept as they are when the contrast reaches 4.5 (3 for large text); else
  // dark text darkens, light text lightens, and where white text is still too faint the
  // background darkens. Null when either colour is not "#rrggbb".
  function legible(fg, bg, large) {
    if (luminance(fg) < 0 || luminance(bg) < 0) return null;
    // Above the guideline, so that rounding and the faint row stripes of grids never land below.
    var need = large ? 3.1 : 4.85;
    if (contrast(fg, bg) >= need) return { fg: fg, bg: bg };
    if (luminance(fg) <= luminance(bg)) return { fg: towards(fg, '#000000', bg, need) || '#000000', bg: bg };
    var light = towards(fg, '#ffffff', bg, need);
    if (light) return { fg: light, bg: bg };
    return { fg: '#ffffff', bg: towards(bg, '#000000', '#ffffff', need) || '#000000' };
  }

  // A theme name that is safe in a file name, or `fallback`.
  function themeName(name, fallback) {
    return /^[A-Za-z0-9_\-]+$/.test(String(name || '')) ? String(name) : fallback;
  }

  // The document.cookie text of a cookie op (the server has percent-encoded the value).
  function cookieText(op) {
    var parts = [String(op.name) + '=' + String(op.value === undefined ? '' : op.value)];
    parts.push('path=' + (op.path || '/'));
    if (op.expires) parts.push('expires=' + op.expires);
    parts.push('SameSite=Lax');
    return parts.join('; ');
  }

  T.format = {
    num: num, formatNumber: formatNumber, numberChars: numberChars, charCase: charCase,
    textAlign: textAlign, dateInputType: dateInputType, dateInputValue: dateInputValue,
    readDateInput: readDateInput, fontFamily: fontFamily, luminance: luminance,
    textColors: textColors, contrast: contrast, legible: legible, themeName: themeName,
    cookieText: cookieText
  };
})(globalThis.Torvan = globalThis.Torvan || {});
