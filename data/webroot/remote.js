// The remote without page loads: actions and forms are fetched in the
// background and the page's main part is replaced by the answer; every few
// seconds the page is fetched again so it follows the visualization. Without
// JavaScript the same links and forms load the page the usual way. Every
// action link and form on the page carries the server's key (see
// engine/net/Network.h); this file never holds it, so it takes the links'.
(function () {
  "use strict";
  var busy = false;
  var shownSince = {}; // scene file -> first time seen as current
  var snapped = {};

  function swap(html) {
    var doc = new DOMParser().parseFromString(html, "text/html");
    var fresh = doc.getElementById("remote");
    var old = document.getElementById("remote");
    if (fresh && old) old.parentNode.replaceChild(fresh, old);
    wire();
  }

  function load(url) {
    if (busy) return;
    busy = true;
    fetch(url, { cache: "no-store" })
      .then(function (r) { return r.text(); })
      .then(swap)
      .catch(function () {})
      .then(function () { busy = false; });
  }

  // A thumbnail that is missing is hidden; the current scene's is taken once
  // it has been on screen for a few seconds (past the fade into it).
  function thumbnails() {
    var imgs = document.querySelectorAll("img.thumb");
    for (var i = 0; i < imgs.length; i++) {
      imgs[i].onerror = function () { this.classList.add("missing"); maybeSnap(this); };
    }
  }

  function maybeSnap(img) {
    var file = img.getAttribute("data-file");
    if (!file || snapped[file]) return;
    var since = shownSince[file];
    if (since && Date.now() - since > 4000) {
      snapped[file] = true;
      // The page's own link carries the server's key; without it the
      // request would be served but would not act.
      var snap = document.getElementById("snap");
      if (!snap) return;
      fetch(snap.href, { cache: "no-store" }).then(function () {
        setTimeout(function () { load("index.html"); }, 800);
      });
    }
  }

  function wire() {
    var now = document.getElementById("now-thumb");
    if (now) {
      var file = now.getAttribute("data-file");
      if (!(file in shownSince)) {
        shownSince = {};
        shownSince[file] = Date.now();
      }
    }
    var links = document.querySelectorAll("#remote a.button, #remote a.toggle, #remote a.pick");
    for (var i = 0; i < links.length; i++) {
      links[i].onclick = function (e) { e.preventDefault(); busy = false; load(this.href); };
    }
    var forms = document.querySelectorAll("#remote form.weight");
    for (var j = 0; j < forms.length; j++) {
      forms[j].onsubmit = function (e) {
        e.preventDefault();
        var q = new URLSearchParams(new FormData(this)).toString();
        busy = false;
        load("index.html?" + q);
      };
    }
    thumbnails();
  }

  wire();
  setInterval(function () { load("index.html"); }, 3000);
})();
