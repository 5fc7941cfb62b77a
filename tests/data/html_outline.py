#!/usr/bin/env python3
"""Reads an HTML page with the standard library's parser and prints what a
test checks as JSON: the verdict, the step rows, the definition lists by id,
the image sources, any external reference, and nesting errors."""
import json
import sys
from html.parser import HTMLParser

VOID = {"meta", "img", "br", "hr", "link", "input"}


class Outline(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.images, self.external = [], [], [], []
        self.text_of = {}  # element id -> its text
        self.rows, self.row, self.cell = [], None, None
        self.lists, self.list_id, self.term = {}, None, None
        self.open_ids = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for name in ("href", "src"):
            if name in a and not a[name].startswith("data:"):
                self.external.append(a[name])
        if tag == "img":
            self.images.append(a.get("src", ""))
        if tag in VOID:
            return
        self.stack.append(tag)
        self.open_ids.append(a.get("id"))
        if a.get("id"):
            self.text_of[a["id"]] = ""
        if tag == "tr" and "step" in a.get("class", ""):
            self.row = []
        if tag == "td" and self.row is not None:
            self.cell = ""
        if tag == "dl":
            self.list_id = a.get("id")
            self.lists[self.list_id] = {}
        if tag in ("dt", "dd"):
            self.term = (tag, "")

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unexpected </%s>" % tag)
            return
        self.stack.pop()
        self.open_ids.pop()
        if tag == "td" and self.row is not None:
            self.row.append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None
        if tag in ("dt", "dd") and self.term:
            kind, text = self.term
            if kind == "dt":
                self.last_term = text
            else:
                self.lists[self.list_id][self.last_term] = text
            self.term = None

    def handle_data(self, data):
        for i in self.open_ids:
            if i:
                self.text_of[i] += data
        if self.cell is not None:
            self.cell += data
        if self.term:
            self.term = (self.term[0], self.term[1] + data)


page = Outline()
page.feed(open(sys.argv[1], encoding="utf-8").read())
page.close()
if page.stack:
    page.errors.append("unclosed " + ",".join(page.stack))
print(json.dumps({"errors": page.errors, "verdict": page.text_of.get("verdict"),
                  "result": page.text_of.get("result"), "steps": page.rows, "lists": page.lists,
                  "images": page.images, "external": page.external}, ensure_ascii=False))
