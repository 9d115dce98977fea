// The check-settings editor page. The program publishes the object
// "tessarin" over the web channel: the profile to edit (JSON), the page's
// texts, the user's unit and the working-space query. The page edits the
// record in place and gives it back through g_profile.serialise(); fields
// it does not know ("restrictions", "info", anything else) pass through.
//
// Every text from the profile or the tables is put into the page as text
// (textContent, value), never as markup.
"use strict";

var g_profile = {
  record: { checks: {} },
  isDirty: false,
  serialise: function () { return JSON.stringify(this.record); }
};

var SEVERITIES = ["ignore", "note", "warn", "fault"];
// Points per unit, by the names the preference UserUnits holds.
var POINTS_PER_UNIT = {
  inches: 72, cm: 72 / 2.54, mm: 72 / 25.4, picas: 12, pt: 1, agates: 72 / 14,
  ciceros: 4.512 * 72 / 25.4
};

// Settings with two numbers: the labels of "note" and "warn".
var TWO_VALUED_SETTINGS = {
  Setting_TrimSize: ["Height", "Width"],
  Setting_TACSampleSize: ["Vertical", "Horizontal"],
  Setting_PrinterMarks: ["Offset", "Length"]
};

var g_bridge = null;
var g_texts = {};
var g_unit = "mm";
var g_currentPanel = null;

function table(name) { return (g_texts && g_texts[name]) || {}; }
function t(key) { var v = table("panel")[key]; return typeof v === "string" ? v : key; }
function titleOf(key) { var v = table("titles")[key]; return typeof v === "string" ? v : key; }

function el(tag, className, text) {
  var node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

function checksRecord() {
  var record = g_profile.record;
  if (!record.checks || typeof record.checks !== "object" || Array.isArray(record.checks))
    record.checks = {};
  return record.checks;
}

function describe(key) { return (window.editor_catalogue.checks || {})[key] || {}; }

// The entry of a check, made from the check's defaults when the profile has none.
function entryFor(key, create) {
  var checks = checksRecord();
  var entry = checks[key];
  if (entry && typeof entry === "object") return entry;
  if (!create) return null;
  var defaults = describe(key).defaults || {};
  entry = JSON.parse(JSON.stringify(defaults));
  checks[key] = entry;
  return entry;
}

function shownValue(key, field) {
  var entry = entryFor(key, false);
  if (entry && entry[field] !== undefined) return entry[field];
  var defaults = describe(key).defaults || {};
  return defaults[field];
}

function changed() { g_profile.isDirty = true; }

function pointsPerUnit() { return POINTS_PER_UNIT[g_unit] || POINTS_PER_UNIT.mm; }

function toShown(key, value) {
  if (typeof value !== "number") return value === undefined ? "" : String(value);
  if (describe(key).userUnits) return String(Math.round(value / pointsPerUnit() * 1000) / 1000);
  return String(value);
}

// A number typed by the user: "12,5" and "12.5" both read as 12.5.
function readNumber(text) {
  var cleaned = String(text).trim().replace(",", ".");
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return null;
  return parseFloat(cleaned);
}

function toStored(key, number) {
  if (describe(key).userUnits) return Math.round(number * pointsPerUnit() * 10000) / 10000;
  return number;
}

// ---- fields ------------------------------------------------------------------------

function severityField(key) {
  var info = describe(key);
  var select = el("select", "severity");
  select.dataset.key = key;
  var first = Math.max(0, SEVERITIES.indexOf(info.min_sev || "ignore"));
  var current = shownValue(key, "sev");
  var entry = entryFor(key, false);
  var none = el("option", null, t("Not set"));
  none.value = "";
  select.appendChild(none);
  var values = SEVERITIES.slice(first);
  if (entry && entry.sev && values.indexOf(entry.sev) < 0) values.push(entry.sev);
  values.forEach(function (sev) {
    var option = el("option", null, t(sev.charAt(0).toUpperCase() + sev.slice(1)));
    option.value = sev;
    select.appendChild(option);
  });
  select.value = entry ? (entry.sev || "") : "";
  select.addEventListener("change", function () {
    if (select.value === "") {
      delete checksRecord()[key];
    } else {
      entryFor(key, true).sev = select.value;
    }
    changed();
    renderCurrent();
  });
  return select;
}

function numberField(key, field, label) {
  var wrap = el("label");
  wrap.appendChild(el("span", null, label));
  var input = el("input");
  input.type = "text";
  input.setAttribute("inputmode", "decimal");
  input.dataset.key = key;
  input.dataset.field = field;
  input.value = toShown(key, shownValue(key, field));
  input._commit = function () {
    var number = readNumber(input.value);
    if (input.value.trim() === "") {
      var entry = entryFor(key, false);
      if (entry && entry[field] !== undefined) { delete entry[field]; changed(); }
      return;
    }
    if (number === null) { input.value = toShown(key, shownValue(key, field)); return; }
    var stored = toStored(key, number);
    var target = entryFor(key, true);
    if (target[field] !== stored) { target[field] = stored; changed(); }
    input.value = toShown(key, stored);
  };
  input.addEventListener("change", input._commit);
  wrap.appendChild(input);
  if (describe(key).userUnits) wrap.appendChild(el("span", "unit", table("units")[g_unit] || g_unit));
  return wrap;
}

function textParameterField(key, index, label, onCommit) {
  var wrap = el("label");
  if (label) wrap.appendChild(el("span", null, label));
  var input = el("input");
  input.type = "text";
  input.dataset.key = key;
  input.dataset.field = "P" + index;
  var p = shownValue(key, "P");
  input.value = Array.isArray(p) && typeof p[index] === "string" ? p[index] : "";
  input._commit = function () { setParameter(key, index, input.value); if (onCommit) onCommit(); };
  input.addEventListener("change", input._commit);
  wrap.appendChild(input);
  return wrap;
}

function setParameter(key, index, value) {
  var entry = entryFor(key, true);
  var p = Array.isArray(entry.P) ? entry.P.slice() : [];
  while (p.length < index) p.push("");
  if (p[index] === value) return;
  p[index] = value;
  while (p.length && p[p.length - 1] === "") p.pop();
  entry.P = p;
  changed();
}

function choiceField(key, index, label, choices) {
  var wrap = el("label");
  wrap.appendChild(el("span", null, label));
  var select = el("select");
  select.dataset.key = key;
  select.dataset.field = "P" + index;
  var p = shownValue(key, "P");
  var current = Array.isArray(p) && typeof p[index] === "string" ? p[index] : "";
  var list = choices.slice();
  if (list.indexOf(current) < 0) list.unshift(current);
  if (list.indexOf("") < 0) list.unshift("");
  list.forEach(function (name) {
    var option = el("option", null, name === "" ? t("None") : name);
    option.value = name;
    select.appendChild(option);
  });
  select.value = current;
  select.addEventListener("change", function () {
    setParameter(key, index, select.value);
    if (key === "Setting_Standard") renderCurrent();
  });
  wrap.appendChild(select);
  return wrap;
}

function fixField(key) {
  var wrap = el("label", "fix");
  var box = el("input");
  box.type = "checkbox";
  box.dataset.key = key;
  box.dataset.field = "fix";
  box.checked = Number(shownValue(key, "fix") || 0) !== 0;
  box.addEventListener("change", function () {
    var entry = entryFor(key, true);
    if (box.checked) entry.fix = 1; else delete entry.fix;
    changed();
  });
  wrap.appendChild(box);
  var title = table("fixTitles")[key];
  wrap.appendChild(el("span", null, typeof title === "string" ? title : t("Fix")));
  return wrap;
}

// ---- panels ------------------------------------------------------------------------

function checkCard(key) {
  var info = describe(key);
  var entry = entryFor(key, false);
  var sev = entry ? entry.sev : "";
  var card = el("section", "check" + (entry ? " sev-" + sev : " off"));
  card.dataset.key = key;
  var head = el("div", "head");
  head.appendChild(el("span", "title", titleOf(key)));
  head.appendChild(severityField(key));
  card.appendChild(head);
  var desc = table("panelDescriptions")[key];
  if (typeof desc === "string") card.appendChild(el("p", "desc", desc));
  var fields = el("div", "fields");
  var first = Math.max(1, SEVERITIES.indexOf(info.min_sev || "ignore"));
  if (info.type === "limitsHigh" || info.type === "limitsLow") {
    SEVERITIES.slice(first).forEach(function (level) {
      fields.appendChild(numberField(key, level, t(level.charAt(0).toUpperCase() + level.slice(1))));
    });
  } else if (info.type === "parameter") {
    fields.appendChild(numberField(key, "PV", t("Value")));
  } else if (info.type === "stringParameter") {
    fields.appendChild(textParameterField(key, 0, t("Value")));
  }
  if (info.fixable) {
    fields.appendChild(fixField(key));
    var extra = table("fixExtraText")[key];
    if (typeof extra === "string" && extra) fields.appendChild(el("span", "fixextra", extra));
  }
  if (fields.childNodes.length) card.appendChild(fields);
  return card;
}

function standardNames() {
  var names = [];
  var all = window.pdf_standards || {};
  Object.keys(all).forEach(function (path) {
    if (path.indexOf("Standards/") === 0) names.push(path.slice("Standards/".length));
  });
  return names.sort();
}

function settingCard(key) {
  var card = el("section", "check");
  card.dataset.key = key;
  var head = el("div", "head");
  var name = table("panelNames")[key];
  head.appendChild(el("span", "title", typeof name === "string" ? name : titleOf(key)));
  card.appendChild(head);
  var desc = table("panelDescriptions")[key];
  if (typeof desc === "string") card.appendChild(el("p", "desc", desc));
  var fields = el("div", "fields");
  if (key === "Setting_Standard") {
    fields.appendChild(choiceField(key, 0, t("Standard"), standardNames()));
  } else if (key === "Setting_WorkingSpaceProfiles") {
    var standard = shownValue("Setting_Standard", "P");
    standard = Array.isArray(standard) && typeof standard[0] === "string" ? standard[0] : "";
    var holder = el("div", "fields");
    fields.appendChild(holder);
    if (g_bridge) {
      g_bridge.queryWorkingProfiles(standard, function (reply) {
        var lists;
        try { lists = JSON.parse(reply); } catch (e) { lists = [[], [], []]; }
        if (!Array.isArray(lists)) lists = [[], [], []];
        holder.appendChild(choiceField(key, 0, t("RGB"), lists[0] || []));
        holder.appendChild(choiceField(key, 1, t("CMYK"), lists[1] || []));
        holder.appendChild(choiceField(key, 2, t("Gray"), lists[2] || []));
      });
    }
  } else if (describe(key).type === "parameter") {
    // Numeric settings keep their values in the limit fields ("note", and
    // "warn" for the two-valued ones), lengths in points.
    var pair = TWO_VALUED_SETTINGS[key];
    fields.appendChild(numberField(key, "note", t(pair ? pair[0] : "Value")));
    if (pair) fields.appendChild(numberField(key, "warn", t(pair[1])));
  } else {
    fields.appendChild(textParameterField(key, 0, t("Value")));
  }
  card.appendChild(fields);
  return card;
}

function groupName(id) {
  var v = table("groupNames")[id];
  return typeof v === "string" ? v : id;
}

function showPanel(id) {
  g_currentPanel = id;
  document.getElementById("search").value = "";
  renderCurrent();
}

function matches(key, words) {
  var text = (key + " " + titleOf(key) + " " + (table("panelDescriptions")[key] || "")).toLowerCase();
  return words.every(function (w) { return text.indexOf(w) >= 0; });
}

function renderCurrent() {
  var panel = document.getElementById("panel");
  // A field about to go takes its typed value with it.
  if (panel.contains(document.activeElement)) validateLastFocusField();
  var focusedKey = document.activeElement && document.activeElement.dataset
    ? document.activeElement.dataset.key : null;
  while (panel.firstChild) panel.removeChild(panel.firstChild);
  var catalogue = window.editor_catalogue;
  var query = document.getElementById("search").value.trim().toLowerCase();
  var showAll = document.getElementById("showAll").checked;
  var buttons = document.querySelectorAll("#panels button");
  Array.prototype.forEach.call(buttons, function (b) {
    b.classList.toggle("current", !query && b.dataset.panel === g_currentPanel);
  });
  var keys, heading;
  if (query) {
    var words = query.split(/\s+/);
    keys = [];
    catalogue.groups.forEach(function (g) {
      g.keys.forEach(function (k) { if (matches(k, words)) keys.push(k); });
    });
    catalogue.settings.forEach(function (k) { if (matches(k, words)) keys.push(k); });
    heading = t("Search results");
  } else if (g_currentPanel === "Settings") {
    keys = catalogue.settings;
    heading = groupName("Settings");
  } else {
    var group = catalogue.groups.filter(function (g) { return g.id === g_currentPanel; })[0];
    keys = group ? group.keys : [];
    heading = groupName(g_currentPanel);
  }
  panel.appendChild(el("h2", null, heading));
  var shown = 0;
  keys.forEach(function (key) {
    var isSetting = catalogue.settings.indexOf(key) >= 0;
    if (!query && !showAll && !isSetting && !entryFor(key, false)) return;
    panel.appendChild(isSetting ? settingCard(key) : checkCard(key));
    shown++;
  });
  if (!shown) panel.appendChild(el("p", "empty", query ? t("No checks match.") : t("No checks of this panel are set. Tick \u201cShow all checks\u201d to set one.")));
  if (focusedKey) {
    var again = panel.querySelector("select[data-key='" + CSS.escape(focusedKey) + "']");
    if (again) again.focus();
  }
}

function buildPanels() {
  var nav = document.getElementById("panels");
  var catalogue = window.editor_catalogue;
  var ids = catalogue.groups.map(function (g) { return g.id; }).concat(["Settings"]);
  ids.forEach(function (id) {
    var button = el("button", null, groupName(id));
    button.type = "button";
    button.dataset.panel = id;
    var group = catalogue.groups.filter(function (g) { return g.id === id; })[0];
    if (group) {
      var set = group.keys.filter(function (k) { return entryFor(k, false); }).length;
      button.appendChild(el("span", "count", String(set)));
    }
    button.addEventListener("click", function () { showPanel(id); });
    nav.appendChild(button);
  });
}

// Commits the field that has the focus (its change event has not fired yet).
function validateLastFocusField() {
  var field = document.activeElement;
  if (field && typeof field._commit === "function") field._commit();
}

function start(bridge) {
  g_bridge = bridge;
  try { g_texts = JSON.parse(bridge.translations) || {}; } catch (e) { g_texts = {}; }
  try {
    var record = JSON.parse(bridge.profileToEdit);
    if (record && typeof record === "object" && !Array.isArray(record)) g_profile.record = record;
  } catch (e) {
    bridge.OUTPUTTRACE("the profile to edit is not JSON: " + e);
  }
  if (typeof bridge.userUnits === "string" && POINTS_PER_UNIT[bridge.userUnits]) g_unit = bridge.userUnits;
  document.getElementById("search").placeholder = t("Search");
  document.getElementById("showAllText").textContent = t("Show all checks");
  document.getElementById("search").addEventListener("input", renderCurrent);
  document.getElementById("showAll").addEventListener("change", renderCurrent);
  buildPanels();
  // The first panel with a check the profile sets, else the first one.
  var groups = window.editor_catalogue.groups;
  var first = groups.filter(function (g) {
    return g.keys.some(function (k) { return entryFor(k, false); });
  })[0] || groups[0];
  showPanel(first ? first.id : "Settings");
  document.body.dataset.ready = "1";
}

document.addEventListener("DOMContentLoaded", function () {
  var theme = new URLSearchParams(window.location.search).get("theme");
  document.body.classList.add(theme === "dark" ? "dark" : "light");
  if (typeof QWebChannel !== "function" || typeof qt === "undefined") return;
  new QWebChannel(qt.webChannelTransport, function (channel) { start(channel.objects.tessarin); });
});
