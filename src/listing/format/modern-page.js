(function () {
  'use strict';
  var d = document, body = d.body;
  var tree = d.getElementById('list'), form = d.getElementById('search');
  var q = d.getElementById('q'), count = d.getElementById('count');
  var results = d.getElementById('results'), found = results.querySelector('ol');
  var player = d.getElementById('player'), audio = d.getElementById('audio');
  var playing = d.getElementById('playing'), tools = d.getElementById('folder-tools');
  var SHOWN = 200; // results drawn at once: the count says how many match
  form.hidden = false;

  // Case and accents left out: "Ete" finds "Été".
  function fold(s) { return s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase(); }

  // The tracks as search sees them: each li with its folder's path, made
  // in slices after load so that the page answers at once.
  var items = [], keys = [], paths = [], built = false, pending = null, at = 0;
  var all = tree.getElementsByTagName('li');
  // "Jazz / Live", made once per folder.
  function pathOf(det) {
    if (det.qPath === undefined) {
      var up = det.parentNode;
      while (up !== tree && up.tagName !== 'DETAILS') up = up.parentNode;
      var name = det.firstElementChild.textContent;
      det.qPath = up === tree ? name : pathOf(up) + ' / ' + name;
    }
    return det.qPath;
  }
  function folderPath(li) {
    var det = li.parentNode.parentNode;
    return det.tagName === 'DETAILS' ? pathOf(det) : '';
  }
  function buildSome(limit) {
    for (var end = Math.min(all.length, at + limit); at < end; at++) {
      var li = all[at], p = folderPath(li);
      items.push(li); paths.push(p); keys.push(fold(p + '\n' + li.textContent));
    }
    built = at >= all.length;
  }
  // A search made before the index is whole looks at what there is, and
  // is made again once it is: the page never waits for the index.
  function buildSlices() {
    buildSome(20000);
    if (!built) setTimeout(buildSlices, 0);
    else if (q.value) search(q.value);
  }

  var previous = {}; // the last search on the whole index: its text and matches
  function words(s) { return fold(s).split(/\s+/).filter(Boolean); }

  // text with the parts that match one of ws in <mark>, as nodes.
  function marked(text, ws) {
    var norm = '', from = [], i = 0;
    for (var ch of text) {
      var n = fold(ch);
      for (var k = 0; k < n.length; k++) from.push(i);
      norm += n; i += ch.length;
    }
    from.push(text.length);
    var ranges = [];
    ws.forEach(function (w) {
      for (var p = norm.indexOf(w); p >= 0; p = norm.indexOf(w, p + 1))
        ranges.push([from[p], from[p + w.length]]);
    });
    ranges.sort(function (a, b) { return a[0] - b[0]; });
    var out = d.createDocumentFragment(), last = 0;
    ranges.forEach(function (r) {
      if (r[1] <= last) return;
      var s = Math.max(r[0], last);
      out.appendChild(d.createTextNode(text.slice(last, s)));
      var m = d.createElement('mark');
      m.textContent = text.slice(s, r[1]);
      out.appendChild(m);
      last = r[1];
    });
    out.appendChild(d.createTextNode(text.slice(last)));
    return out;
  }

  function say(n) {
    var t = n === 0 ? body.dataset.none : n === 1 ? body.dataset.one : body.dataset.many;
    return t.replace('%1', n.toLocaleString(d.documentElement.lang));
  }

  function search(text) {
    var ws = words(text);
    if (!ws.length) {
      results.hidden = true; tree.hidden = false; count.textContent = ''; previous = {};
      found.textContent = '';
      return;
    }
    // Typing on narrows the last search: only its matches can match.
    var joined = ws.join(' '), pool = null;
    if (built && previous.all && joined.indexOf(previous.text) === 0) pool = previous.all;
    var hits = [], all = [], n = 0, size = pool ? pool.length : keys.length;
    for (var p = 0; p < size; p++) {
      var i = pool ? pool[p] : p, key = keys[i], ok = true;
      for (var j = 0; j < ws.length && ok; j++) ok = key.indexOf(ws[j]) >= 0;
      if (!ok) continue;
      all.push(i);
      if (++n <= SHOWN) hits.push(i);
    }
    var list = d.createDocumentFragment();
    hits.forEach(function (i) {
      var li = d.createElement('li'), src = items[i], a = src.firstElementChild;
      if (a && a.tagName === 'A') {
        var link = d.createElement('a');
        link.href = a.getAttribute('href');
        link.track = a;
        if (a === current) li.className = 'now';
        link.appendChild(marked(a.textContent, ws));
        li.appendChild(link);
      } else {
        li.appendChild(marked(src.firstChild.textContent, ws));
      }
      var small = src.querySelector('small');
      if (small) { li.appendChild(d.createTextNode(' ')); li.appendChild(marked(small.textContent, ws)); }
      if (paths[i]) {
        var where = d.createElement('span');
        where.className = 'where';
        where.appendChild(marked(paths[i], ws));
        li.appendChild(where);
      }
      list.appendChild(li);
    });
    found.textContent = '';
    found.appendChild(list);
    previous = built ? { text: joined, all: all } : {};
    count.textContent = say(n) + (n > SHOWN ? ' ' + body.dataset.more.replace('%1', SHOWN) : '')
      + (built ? '' : ' \u2026');
    // Set only when they change: each set restyles the whole list.
    if (!tree.hidden) tree.hidden = true;
    if (results.hidden) results.hidden = false;
  }

  function keepInAddress() {
    var v = q.value;
    history.replaceState(null, '', v ? '#q=' + encodeURIComponent(v) : location.pathname + location.search);
  }
  // The address follows once typing pauses: on a huge page each change of
  // it costs tens of milliseconds.
  var addressTimer = 0;
  q.addEventListener('input', function () {
    search(q.value);
    clearTimeout(addressTimer);
    addressTimer = setTimeout(keepInAddress, 300);
  });
  form.addEventListener('submit', function (e) { e.preventDefault(); });
  function fromAddress() {
    var h = location.hash;
    if (h.indexOf('#q=') !== 0) return;
    try { q.value = decodeURIComponent(h.slice(3)); } catch (e) { q.value = h.slice(3); }
    search(q.value);
  }
  window.addEventListener('hashchange', fromAddress);

  function setAllOpen(open) {
    var ds = tree.getElementsByTagName('details');
    for (var i = 0; i < ds.length; i++) ds[i].open = open;
  }
  d.getElementById('fold').addEventListener('click', function () { setAllOpen(false); });
  d.getElementById('unfold').addEventListener('click', function () { setAllOpen(true); });

  // Sorting a folder's own tracks, by name or by duration (the first figure
  // of the details); a second click on the same order reverses it.
  var collator = new Intl.Collator(d.documentElement.lang, { numeric: true, sensitivity: 'base' });
  function seconds(li) {
    var s = li.querySelector('small');
    var m = s && /(\d+):(\d\d)(?::(\d\d))?/.exec(s.textContent);
    if (!m) return Infinity;
    return m[3] ? (+m[1] * 60 + +m[2]) * 60 + +m[3] : +m[1] * 60 + +m[2];
  }
  function sortFolder(det, by, button) {
    var ul = det.querySelector(':scope>ul');
    if (!ul) return;
    var lis = Array.prototype.slice.call(ul.children);
    var dir = button.dataset.dir === 'up' ? -1 : 1;
    button.dataset.dir = dir === 1 ? 'up' : 'down';
    var k = by === 'time'
      ? function (a, b) { return (seconds(a) - seconds(b)) || collator.compare(a.textContent, b.textContent); }
      : function (a, b) { return collator.compare(a.textContent, b.textContent); };
    lis.sort(function (a, b) { return dir * k(a, b); });
    lis.forEach(function (li) { ul.appendChild(li); });
  }

  // Each folder gets its buttons when it is first opened: a page of many
  // folders is not made heavier for those nobody opens.
  function addTools(det) {
    if (det.qTools || !tools || !det.querySelector(':scope>ul')) return;
    det.qTools = true;
    var t = tools.content.firstElementChild.cloneNode(true);
    if (!audio) t.querySelector('[data-act=play]').remove();
    if (!det.querySelector(':scope>ul>li>small')) t.querySelector('[data-act=time]').remove();
    t.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b) return;
      if (b.dataset.act === 'play') playList(det.querySelectorAll('li>a'), 0);
      else sortFolder(det, b.dataset.act, b);
    });
    det.firstElementChild.after(t);
  }
  d.addEventListener('toggle', function (e) {
    if (e.target.tagName === 'DETAILS' && e.target.open) addTools(e.target);
  }, true);
  Array.prototype.forEach.call(tree.querySelectorAll('details[open]'), addTools);

  // The player: one audio element, a queue of links, the one playing marked.
  var queue = [], index = -1, current = null;
  function playList(list, i) {
    if (!audio || i < 0 || i >= list.length) return;
    queue = list; index = i;
    if (current) { current.parentNode.classList.remove('now'); current.removeAttribute('aria-current'); }
    current = list[i];
    current.parentNode.classList.add('now');
    current.setAttribute('aria-current', 'true');
    Array.prototype.forEach.call(found.children, function (li) {
      li.classList.toggle('now', !!li.firstChild && li.firstChild.track === current);
    });
    audio.src = current.href;
    var p = audio.play();
    if (p) p.catch(function () {});
    var where = folderPath(current.parentNode);
    playing.textContent = (where ? where + ' / ' : '') + current.textContent.trim();
    player.hidden = false;
    for (var up = current.parentNode; up && up !== tree; up = up.parentNode)
      if (up.tagName === 'DETAILS') up.open = true;
    if (!tree.hidden) current.scrollIntoView({ block: 'nearest' });
  }
  function tracks() { return tree.querySelectorAll('li>a'); }
  function playTrack(a) {
    var list = tracks();
    playList(list, Array.prototype.indexOf.call(list, a));
  }
  function step(by) { if (current) playList(queue, index + by); }
  if (audio) {
    audio.addEventListener('ended', function () { step(1); });
    d.getElementById('next').addEventListener('click', function () { step(1); });
    d.getElementById('prev').addEventListener('click', function () { step(-1); });
    d.addEventListener('click', function (e) {
      if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
      var a = e.target.closest && e.target.closest('a');
      if (!a || a.parentNode.tagName !== 'LI') return;
      var track = a.track || (tree.contains(a) ? a : null);
      if (!track) return;
      e.preventDefault();
      playTrack(track);
    });
  }

  d.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    var t = e.target, tag = t.tagName;
    var typing = tag === 'INPUT' || tag === 'TEXTAREA' || t.isContentEditable;
    if (e.key === 'Escape') {
      if (q.value || !results.hidden) { q.value = ''; search(''); keepInAddress(); }
      return;
    }
    if (typing) return;
    if (e.key === '/') { e.preventDefault(); q.focus(); q.select(); return; }
    if (!audio) return;
    if (e.key === ' ' && current && tag !== 'BUTTON' && tag !== 'A' && tag !== 'SUMMARY' && tag !== 'AUDIO') {
      e.preventDefault();
      if (audio.paused) audio.play(); else audio.pause();
    } else if (e.key === 'n') step(1);
    else if (e.key === 'p') step(-1);
  });

  fromAddress();
  setTimeout(buildSlices, 0);
})();
