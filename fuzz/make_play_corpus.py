#!/usr/bin/env python3
"""Writes the seed corpus of the whole-engine fuzz target into
corpus/engine_play/.

Each seed is the target's input (engine_play_fuzz.cpp, play_content.h): six
header bytes, a description of the content, then embedder actions. The
writers below put the fields in the order the target reads them. The seeds
are scenes that reach the engine's main paths: pictures of every kind drawn
plain, masked, scaled and turned; widgets moved by focus events and keys;
render frames of moving elements; three pages walked through requests and
the history, loaded eagerly and lazily; key handlers and variables;
standalone pages; images by name and element items; each again with the
plug-ins' odd answers, without some plug-ins, with hooks, and in old stream
versions. The re-entrant seeds (play_reentry.h) call back into the engine
from its plug-ins and callbacks: during loads, apply, frames, steps, the
housekeeping, unload and the final destroy. Files named found_* are inputs
a campaign found, kept here as they were.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "engine_play")

# Header byte 0.
UNVERIFIED, LAZY_LOCK, LAZY_RELEASE, BY_NAME, FAIL_REST, BOTTOM_UP, HOOKS, REENTER = (
    1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80)
# Header byte 1: plug-ins left out.
NO_KEYS, NO_FONT, NO_DECODER, NO_KINDS, NO_SCRIPT, NO_READER, NO_SERVICES = 1, 2, 4, 8, 0x10, 0x20, 0x40
# Header byte 2: quirks.
WRONG_FORMAT, KIND_FAILS, FONT_FAILS, SCRIPT_FAILS, HOOK_DRAWS, HOOK_IMAGES, SERVICES_FAIL, KEYS_UNKNOWN = (
    1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80)

# Image kinds and storages (play_content.cpp).
PNG, JPEG, RGB565, BMP8, PNG_ALPHA, MASK8, BMP4, MASK1 = range(8)
ENTRY, INLINE, MISSING, DAMAGED, NO_DATA = range(5)
# Element kinds by choice.
E_IMAGE, E_MASKED, E_TEXT, E_44, E_C0, E_08_SINGLE, E_08, E_REGISTERED, E_FILL, E_800 = range(10)
# Kind items by choice: 0x4401 ... 0x0808.
K_4401, K_4402, K_4404, K_4408, K_4410, K_4480, K_C001, K_C002, K_C004, K_C008, K_C010, K_C101, K_C102, K_C180, \
    K_0801, K_0804, K_0808 = range(17)
# Row counts by choice: 1, 5, 6, 8, 0, 2, 3.
ROWS = [1, 5, 6, 8, 0, 2, 3, 1]
R1, R5, R6, R8, R0, R2, R3 = range(7)
# Spec kinds by choice: 1, 3, 0, 2.
SPEC1, SPEC3, SPEC0, SPEC2 = range(4)
# Key flags by choice.
T_PLAIN, T_TWEEN, T_LOOP, T_TWEEN_LOOP, T_STOP, T_REWIND, T_FIRST, T_LAST_REPOST, T_EXACT = range(9)
# Attribute types by choice: 1, 3, 5, none.
ATTR1, ATTR3, ATTR5, ATTR_NONE = range(4)
# Events: (what, argument), as event_of reads them.
NONE, FOCUS, UNFOCUS, KF_FIRST, KF_LAST, KEY_PRESS, KEY_RELEASE, NAV_GO, NAV, MARK_GO, DEVICE, RUN_HANDLER, \
    REQ_FOCUS, CONTROL, PAGE_ENTER, CONTENT, WIDGET_SET = range(17)


def u8(v):
    return bytes([v & 0xFF])


def i8(v):
    return struct.pack("<b", v)


def blob(data, most):
    assert len(data) <= most
    return u8(len(data)) + data


def header(options=0, leave_out=0, quirks=0, choice=0, display=0x1B):
    return u8(options) + u8(leave_out) + u8(quirks) + struct.pack("<H", choice) + u8(display)


def image(kind, storage=ENTRY, w=8, h=6, seed=1, id=0):
    return u8(kind) + u8(storage) + u8(w - 1) + u8(h - 1) + u8(seed) + u8(id)


def text(data, box=False):
    return u8(1 if box else 0) + blob(data, 16)


def kind_item(kind, data=b"\x01\x02"):
    return u8(kind) + blob(data, 12)


def element(kind=E_IMAGE, a=0, b=0, x=0, y=0, clip=0, cw=0, ch=0, flags=5, c1=0, c2=1, layer=0, attr=ATTR1,
            sx=0, sy=0, angle=0, id=0):
    """a, b: resources by number from 1 (images, then texts, then kind items)."""
    return (u8(kind) + u8(a) + u8(b) + i8(x) + i8(y) + u8(clip) + u8(cw) + u8(ch) + u8(flags) + u8(c1) + u8(c2)
            + u8(layer) + u8(attr) + i8(sx) + i8(sy) + u8(angle) + u8(id))


def key(e, time=0, event=(NONE, 0), flags=T_PLAIN):
    return u8(e) + u8(time) + u8(event[0]) + u8(event[1]) + u8(flags)


def timeline(keys, id=0):
    assert 1 <= len(keys) <= 3
    return u8(len(keys) - 1) + u8(id) + b"".join(keys)


def part(timelines, rows=R1, cells=None, spec=(SPEC1, 0, 0, 60, 40, 0), id=2, place=0):
    """cells: per row, the cell bytes (timeline index in the low bits, flags in the top three)."""
    assert 1 <= len(timelines) <= 4
    n = ROWS[rows]
    cells = cells if cells is not None else [[0]] * n
    assert len(cells) == n
    out = u8(rows) + u8(len(timelines) - 1) + b"".join(timelines)
    for row in cells:
        assert len(row) <= 3
        out += u8(len(row)) + bytes(row)
    kind, x, y, w, h, z = spec
    return out + u8(kind) + i8(x) + i8(y) + u8(w) + u8(h) + u8(z) + u8(id) + u8(place)


def item_rule(event, action):
    return u8(event[0]) + u8(event[1]) + struct.pack("<I", action)


def layer_rule(event, set_state=0, required=0, follow=(NONE, 0)):
    return u8(event[0]) + u8(event[1]) + u8(set_state) + u8(required) + u8(follow[0]) + u8(follow[1])


def page(elements, parts, layers=1, item_rules=((), (), ()), layer_rules=((), ()), data=(), name=b"", handlers=(),
         values=(0, 0, 60, 40, 0, 60, 0, 40), missing_values=0):
    assert len(elements) <= 12 and 1 <= len(parts) <= 5
    out = u8(len(elements)) + b"".join(elements) + u8(layers - 1)
    out += u8(len(parts) - 1) + b"".join(parts)
    assert len(item_rules) == 3 and all(len(r) <= 5 for r in item_rules + layer_rules)
    assert len(data) <= 2 and len(handlers) <= 2
    for rules in item_rules:
        out += u8(len(rules)) + b"".join(rules)
    for rules in layer_rules[:layers]:
        out += u8(len(rules)) + b"".join(rules)
    out += u8(len(data)) + b"".join(u8(kind) + u8(id) + blob(d, 8) for kind, id, d in data)
    out += blob(name, 6)
    out += u8(len(handlers)) + b"".join(u8(k) + blob(code, 6) for k, code in handlers)
    out += u8(missing_values) + bytes(v // 2 for v in values)
    return out


def content(pages, images=(), texts=(), kinds=(), version=0, exclusive=False, tables=0):
    """version: 0 = 0x107, 1 = 0x106, 2 = 0x104, 3 = 0x103, 4 = 0x102; tables: 0 = nine, 13 = ten."""
    out = u8(version | (8 if exclusive else 0) | tables << 4)
    out += u8(len(images)) + b"".join(images)
    out += u8(len(texts)) + b"".join(texts)
    out += u8(len(kinds)) + b"".join(kinds)
    return out + u8(len(pages) - 1) + b"".join(pages)


# ---- Actions: an opcode byte (group << 4 | operation), then arguments ----

def op(group, what, *args):
    return u8(group << 4 | what) + bytes(a & 0xFF for a in args)


START = op(0, 0)
IDLE = op(0, 3)


def advance(choice=4):  # 0, 1, 7, 16, 40, 100, 333, 1000, 4096, -8, huge
    return op(0, 1, choice)


def advance_by(n):
    return op(0, 2, n // 4)


def seek(t):
    return op(0, 4, t // 8)


PAUSE, RESUME, STOP, ENDED = (op(0, 5, n) for n in range(4))


def set_page(p):
    return op(0, 6, p + 1)


def render(with_rect=1):
    return op(2, 0, with_rect)


def draw_clipped(x, y, w, h):
    return op(2, 1, x, y, w, h)


def invalidate(x, y, w, h, next_draw=0):
    return op(2, 2, 0, 0, x, y, w, h, next_draw)


def reset_states(mode=1):
    return op(2, 3, mode)


def origin(x, y):
    return op(2, 4, x, y)


def clip(x, y, w, h):
    return op(2, 5, x, y, w, h)


def display(b):
    return op(2, 6, b)


FLUSH = op(2, 7)


def answers(dirty=0, abort_at=0, hook_handles=0):
    return op(2, 8, dirty | hook_handles << 2 | abort_at << 4)


def press(k):
    return op(3, 0, 0, k)


def release(k):
    return op(3, 0, 1, k)


def click(k):
    return op(3, 0, 2, k)


def click_code(code):
    return op(3, 0, 3, code)


def post_key(mode, k):  # mode -2 .. 4
    a = next(a for a in range(256) if a % 5 == 4 and a % 7 == mode + 2)
    return op(3, 0, a, k)


def pending_key(mode, k):
    return op(3, 1, mode + 1, k)


def post(event):
    return op(3, 2, *event)


def process(q):
    return op(3, 3, q, 0)


def clear_queue(q):
    return op(3, 4, q, 0)


def clear_events(keys, page_arg):
    return op(3, 5, 1 if keys else 0, page_arg + 1)


# Page arguments of the part, item and query actions: -1 .. 4.
def parts_op(what, page_arg, *args):
    return op(4, what, page_arg + 1, *args)


def focused(p=-1):
    return parts_op(0, p)


def focus(part_choice, p=-1, special=0):
    return parts_op(1, p, special, part_choice)


def widget(part_choice, mask, values, p=-1):
    return parts_op(2, p, part_choice, mask | values << 3)


def get_widget(part_choice, p=-1):
    return parts_op(3, p, part_choice)


def list_parts(kinds=0, capacity=16, p=-1):
    return parts_op(4, p, kinds | capacity << 3)


def part_rect(part_choice, p=-1):
    return parts_op(5, p, part_choice)


def set_part_rect(part_choice, x, y, w, h, z=0, kind3=0, p=-1):
    return parts_op(6, p, part_choice, kind3, x, y, w, h, z)


def hit(x, y, kinds=0, nearest=False, p=-1):
    return parts_op(7, p, kinds | (8 if nearest else 0), x, y)


def find_part(part_choice, p=-1):
    return parts_op(8, p, part_choice)


def state_nodes(capacity=16, p=-1):
    return parts_op(9, p, capacity)


def merge(a, b, p=-1, undo=False):
    return parts_op(10, p, a, 0 if undo else 0x40, b)


def request_page(p):
    return op(5, 0, p + 1)


BACK, FORWARD, MARK, RETURN = op(5, 1, 0), op(5, 2, 0), op(5, 3, 0), op(5, 4, 0)


def transition(on):
    return op(5, 5, on)


def quit_request(bits):
    return op(5, 6, bits)


def request_focus(part_choice):
    return op(5, 7, 0, part_choice)


def get_variable(name_choice):
    return op(6, 0, name_choice)


def set_variable(name_choice, value):
    return op(6, 1, name_choice, value)


def script_run(a=0):
    return op(6, 2, a)


def call_int(a):
    return op(6, 3, a)


def call(a):
    return op(6, 4, a)


def run_key_handler(k):
    return op(6, 5, k)


def find_key_handler(k):
    return op(6, 6, k)


def standalone_create(n, part_choice, caller_slot=False):
    return op(7, 0, n | (0x10 if caller_slot else 0), part_choice)


def standalone_render(n, time_choice=2):  # -1, 0, 16, 250
    return op(7, 1, n, time_choice)


def standalone_rect(n, x, y, w, h):
    return op(7, 2, n, x, y, w, h)


def standalone_destroy(n):
    return op(7, 3, n)


def items_op(what, page_arg, *args):
    return op(8, what, page_arg + 1, *args)


# Element kinds of the item actions by choice: any, image, masked, text, 0x80, 0x800; item kinds: PNG, RGB565,
# mask, text line, 0xC101, 0x4401, 0xC102, PNG with alpha.
def image_file(name_choice, element_choice=0, kind_choice=0, item_choice=0, reader=False, p=-1):
    return items_op(0, p, kind_choice, element_choice, item_choice, 1 if reader else 0, name_choice)


def resolve(name_choice):
    return items_op(1, -1, name_choice)


def release_images(p=-1):
    return items_op(2, p)


def add_item(data, kind_choice=0, element_choice=0, item_choice=1, copy=True, p=-1):
    return items_op(3, p, kind_choice, element_choice, item_choice) + blob(data, 24) + u8(1 if copy else 0)


def element_kind(kind_choice, element_choice, item_choice, p=-1):
    return items_op(4, p, kind_choice, element_choice, item_choice)


def play_items(kind_choice=0, element_choice=0, p=-1):
    return items_op(5, p, kind_choice, element_choice)


def set_data(id, data, p=-1):
    return items_op(6, p, id) + blob(data, 12)


def surface(id):
    return items_op(7, -1, id)


def attach(id, kind_choice=0, element_choice=0, p=-1):
    return items_op(8, p, id, kind_choice, element_choice)


def query(what, page_arg=-1, id=0, extra=b""):
    return op(9, what, page_arg + 1, id) + extra


def queries(p=-1):
    return (query(0, p, 0x01) + query(0, p, 0x12) + query(1, p, 7) + query(2, p, 3, u8(0)) + query(3, p, 0, u8(0))
            + query(4, p) + query(5, p))


def services(what, b):
    return op(10, what, b)


def read_entry(name_choice, by_file):
    return op(10, 4, 1 if by_file else 0, name_choice)


def refit(type_choice, present, apply=True):
    return op(10, 5, type_choice | (8 if present else 0) | (0x10 if apply else 0))


def load(flags=0, by_name=False):
    return op(10, 6, flags | (8 if by_name else 0))


UNLOAD = op(10, 7, 0)


def frames(n, choice=4):
    return (advance(choice) + IDLE + render()) * n


# ---- Scenes ----

def gallery():
    """Every picture kind, plain, masked, scaled and turned; text and kind-handler elements."""
    images = [image(PNG, w=8, h=6, seed=1), image(JPEG, w=7, h=5, seed=2), image(RGB565, w=6, h=6, seed=3),
              image(BMP8, w=9, h=4, seed=4), image(PNG_ALPHA, w=8, h=8, seed=6), image(MASK8, w=8, h=8, seed=7),
              image(BMP4, w=5, h=7, seed=8), image(MASK1, w=8, h=8, seed=9)]
    texts = [text(b"Hello"), text(b"A box of words", box=True)]
    kinds = [kind_item(K_4401), kind_item(K_C101), kind_item(K_C102, b"\x05"), kind_item(K_0801),
             kind_item(K_C004)]
    # Resources by number: images 1-8, texts 9-10, kinds 11-15.
    elements = [
        element(E_IMAGE, 1, x=2, y=2, c1=0, id=11),
        element(E_IMAGE, 2, x=20, y=2, c1=0, attr=ATTR5, sx=96, sy=64, angle=0, id=12),
        element(E_IMAGE, 3, x=30, y=10, c1=1, attr=ATTR5, sx=64, sy=64, angle=32, flags=0, id=13),
        element(E_IMAGE, 4, x=4, y=20, c1=0, attr=ATTR5, sx=-64, sy=48, angle=200, flags=0x15, id=14),
        element(E_MASKED, 5, 6, x=10, y=30, c1=0, id=15),
        element(E_MASKED, 1, 8, x=40, y=30, c1=0, attr=ATTR5, sx=80, sy=80, angle=100, id=16),
        element(E_IMAGE, 7, x=44, y=4, c1=0, flags=0x65, id=17),
        element(E_TEXT, 9, x=2, y=40, c1=0, attr=ATTR3, id=18),
        element(E_TEXT, 10, x=2, y=44, cw=40, ch=20, clip=0x88, c1=0, attr=ATTR3, flags=0x25, id=19),
        element(E_44, 11, x=5, y=5, id=20),
        element(E_C0, 12, 13, x=6, y=6, id=21),
        element(E_08, 14, 15, x=7, y=7, id=22),
    ]
    tl = [timeline([key(e, 0, flags=T_PLAIN)]) for e in range(4)]
    parts = [
        part(tl, rows=R1, cells=[[0, 1, 2]], id=2),
        part([timeline([key(4)]), timeline([key(5)]), timeline([key(6), key(7, 10, flags=T_TWEEN), key(8, 30)])],
             rows=R1, cells=[[0, 1, 2]], id=3, spec=(SPEC3, 10, 10, 30, 20, 5)),
        part([timeline([key(9)]), timeline([key(10)]), timeline([key(11)])], rows=R1, cells=[[0, 1, 2]], id=4,
             place=1),
    ]
    return content([page(elements, parts, layers=2, name=b"home")], images, texts, kinds)


def gallery_actions():
    return (START + IDLE + render() + render() + frames(3) + set_page(0) + IDLE + origin(-4, 3) + IDLE
            + origin(0, 0) + draw_clipped(4, 4, 20, 20) + reset_states(0) + render() + FLUSH + queries()
            + surface(3) + surface(4) + surface(0x0C) + play_items(5) + play_items(0) + display(0x35) + IDLE
            + render() + display(0x77) + frames(2))


def widget_page(index):
    """A page of widgets: 5-row, 6-row and 8-row parts moved by focus and key rules."""
    elements = [element(E_FILL, x=0, y=0, clip=0x88, cw=60, ch=40, c2=0x2D, id=30 + index)]
    for i in range(8):
        elements.append(element(E_FILL, x=4 + 7 * i, y=4 + 3 * i, clip=0x88, cw=6, ch=6, c2=4 * i + 1,
                                layer=i % 4, id=40 + i))
    elements.append(element(E_IMAGE, 1, x=10, y=20, id=50))
    elements.append(element(E_TEXT, 2, x=5, y=30, attr=ATTR3, id=51))
    bg = part([timeline([key(0, 0, (REQ_FOCUS, 3))]), timeline([key(10), key(9, 40, flags=T_TWEEN), key(10, 80,
               flags=T_LOOP)], id=7)], rows=R1, cells=[[0, 1]], spec=(SPEC1, 0, 0, 60, 40, 0), id=2)
    five = part([timeline([key(1)]), timeline([key(2)]), timeline([key(3, 0, (KF_FIRST, 0x11)), key(4, 16)])],
                rows=R5, cells=[[0], [1], [1, 2], [2], [0, 2]], spec=(SPEC3, 4, 4, 20, 10, 10), id=3, place=0)
    six = part([timeline([key(5)]), timeline([key(6)])], rows=R6,
               cells=[[0], [1], [0, 1], [1], [0], [0x21]], spec=(SPEC3, 30, 4, 20, 10, 12), id=4)
    eight = part([timeline([key(7)]), timeline([key(8, 0, (KF_LAST, 3))])], rows=R8,
                 cells=[[0], [1], [0], [1], [0, 1], [1], [0xE0], [1]], spec=(SPEC1, 4, 20, 20, 10, 3), id=5)
    other = part([timeline([key(11, 0, flags=T_STOP), key(3, 50, flags=T_REWIND)])], rows=R2, cells=[[0], [0, 0]],
                 spec=(SPEC2, 0, 0, 5, 5, 0), id=6, place=1)
    item_rules = (
        [item_rule((FOCUS, 2), 0x00000202), item_rule((FOCUS, 3), 0x00000302), item_rule((UNFOCUS, 0), 0x00000201),
         item_rule((KF_FIRST, 0), 0x01010103) if index != 1 else item_rule((CONTENT, 1), 0x02010235)],
        [item_rule((KF_LAST, 0), 0x0001001A), item_rule((WIDGET_SET, 1), 0x01000103)],
        [],
    )
    layer_rules = (
        [layer_rule((KEY_PRESS, 5), 2, 0, (NAV_GO, (index + 1) % 3)), layer_rule((KEY_PRESS, 6), 0, 0,
                                                                                 (RUN_HANDLER, 6)),
         layer_rule((KEY_RELEASE, 7), 3, 2, (CONTENT, 1)), layer_rule((FOCUS, 2), 1, 0, (CONTROL, 2)),
         layer_rule((KEY_PRESS, 8), 0, 0, (NAV, 0)) if index != 2 else layer_rule((PAGE_ENTER, 0), 0, 0,
                                                                                  (DEVICE, 4))],
        [layer_rule((CONTENT, 1), 4, 0, (KF_FIRST, 0)), layer_rule((KEY_PRESS, 9), 0, 0, (MARK_GO, 3))],
    )
    data = [(1, 7, b"data%d" % index), (0, 8, b"raw")]
    handlers = [(6, b"ok"), [(7, b"%oom"), (8, b"!bad"), (7, b"?no")][index % 3]]
    return page(elements, [bg, five, six, eight, other], layers=2, item_rules=item_rules, layer_rules=layer_rules,
                data=data, name=b"page%d" % index, handlers=handlers)


def widgets(pages=3, version=0):
    images = [image(PNG, w=6, h=5, seed=11), image(BMP8, w=4, h=4, seed=12), image(JPEG, w=5, h=5, seed=13),
              image(PNG_ALPHA, storage=NO_DATA, w=4, h=4, seed=14), image(RGB565, storage=INLINE, w=3, h=3),
              image(JPEG, storage=DAMAGED, w=6, h=6)]
    texts = [text(b"label")]
    return content([widget_page(p) for p in range(pages)], images, texts, version=version)


def widget_actions():
    return (START + frames(2) + focus(1) + advance(0) + render() + focused() + widget(2, 7, 5) + get_widget(2)
            + list_parts() + list_parts(1, 4) + part_rect(1) + set_part_rect(1, 5, 5, 30, 12, 3, 1)
            + set_part_rect(3, -5, 2, 10, 10) + render() + hit(10, 10) + hit(40, 9, 1) + hit(100, 100, 0, True)
            + find_part(1) + find_part(2) + state_nodes() + state_nodes(1) + merge(1, 2) + merge(1, 3)
            + merge(1, 0, undo=True) + render() + press(5) + frames(2) + release(7) + press(6) + click(8)
            + post_key(-2, 9) + post_key(0, 5) + post_key(1, 6) + post_key(2, 7) + click_code(0x0105)
            + pending_key(0, 5) + pending_key(1, 6) + pending_key(2, 7) + pending_key(3, 8) + frames(2)
            + post((CONTENT, 1)) + post((KF_FIRST, 0x11)) + process(0) + process(1) + process(2) + process(3)
            + process(4) + post((KEY_PRESS, 5)) + clear_events(True, -1) + post((RUN_HANDLER, 6))
            + clear_events(False, -1) + clear_queue(2) + clear_queue(0) + frames(2) + focus(0, special=0xFF)
            + focus(0, special=0xFE) + frames(1) + request_focus(2) + frames(1))


def navigation_actions():
    return (START + frames(1) + request_page(1) + frames(2) + request_page(2) + transition(1) + frames(1)
            + MARK + request_page(0) + frames(1) + BACK + frames(1) + FORWARD + frames(1) + RETURN + frames(1)
            + press(5) + frames(2) + press(9) + frames(2) + release_images(-1) + release_images(0)
            + release_images(2) + frames(1) + set_page(2) + render() + image_file(0, 1, 1, 0)
            + image_file(1, 0, 1, 0) + image_file(2, 0, 2, 7) + image_file(0x41, 0, 2, 7) + image_file(0xC2)
            + image_file(0, reader=True) + resolve(0) + resolve(1) + resolve(0xC1) + frames(2) + UNLOAD + frames(1)
            + load(LAZY_RELEASE) + START + frames(1) + request_page(1) + frames(1) + load(LAZY_LOCK, by_name=True)
            + START + frames(1) + request_page(2) + frames(1) + BACK + frames(1) + load(0) + START + frames(1)
            + quit_request(1) + frames(1) + ENDED + STOP + RESUME + START + PAUSE + IDLE + RESUME + frames(1))


def script_actions():
    return (START + frames(1) + get_variable(0) + set_variable(0, 5) + get_variable(0) + set_variable(9, -3)
            + get_variable(9) + script_run(0) + call_int(3) + call(0) + call(1) + run_key_handler(6)
            + run_key_handler(7) + run_key_handler(8) + run_key_handler(9) + find_key_handler(6)
            + find_key_handler(7) + find_key_handler(6) + frames(1) + press(6) + frames(2) + services(0, 4)
            + services(1, 2) + services(2, 0) + services(2, 3) + services(3, 5) + services(3, 0)
            + read_entry(0, False) + read_entry(1, True) + read_entry(0xC1, False) + read_entry(2, True)
            + post((CONTROL, 1)) + post((CONTROL, 3)) + post((DEVICE, 7)) + frames(1) + post((CONTROL, 0))
            + frames(1))


def standalone_actions():
    return (START + frames(1) + standalone_create(0, 1) + standalone_render(0) + standalone_render(0, 0)
            + standalone_render(0, 1) + standalone_rect(0, 2, 2, 30, 20) + standalone_render(0, 3)
            + standalone_create(1, 2, caller_slot=True) + standalone_render(1) + render() + frames(1)
            + standalone_destroy(0) + standalone_render(1) + STOP + standalone_render(1) + FLUSH + START
            + frames(1) + UNLOAD + standalone_render(1) + load(LAZY_RELEASE) + START + standalone_render(1)
            + standalone_create(0, 0) + standalone_render(0) + frames(1))


def item_actions():
    return (START + frames(1) + add_item(b"\x00\x00\x00\x00\x02\x00\x02\x00abcdefgh", 1, 0, 1)
            + add_item(b"\x00\x00\x00\x00\x02\x00\x01\x00\xff\x00", 2, 0, 2, copy=False)
            + add_item(b"words", 3, 0, 3) + add_item(b"\x01", 5, 0, 4) + add_item(b"\x02", 5, 0, 6)
            + add_item(b"", 1, 0, 1) + element_kind(1, 1, 3) + element_kind(0, 0, 0) + play_items(5) + set_data(7,
                                                                                                           b"new")
            + set_data(8, b"") + attach(1) + attach(3, 1, 2) + surface(2) + surface(1) + frames(2)
            + release_images(0) + frames(1))


def display_actions():
    return (START + frames(1) + answers(dirty=2) + render() + answers(dirty=1) + render() + answers(dirty=0)
            + render() + answers(abort_at=2) + IDLE + render() + answers() + invalidate(2, 2, 10, 10)
            + invalidate(5, 5, 10, 10, 1) + render() + render() + clip(4, 4, 30, 20) + render() + clip(0, 0, 0, 0)
            + render() + display(0) + IDLE + render() + display(0x44) + frames(2) + origin(-10, 0) + render()
            + refit(0, False) + frames(1) + refit(1, False) + refit(2, False) + frames(1) + refit(2, True)
            + refit(1, True) + frames(1) + refit(5, False, apply=False) + refit(4, False) + frames(1)
            + refit(4, True) + frames(1))


# ---- The re-entrant mode's plan (play_reentry.h) ----

# The calls out of the engine, in the order of play_plugins.h's Call; ANY waits for any of them.
CALLS = ("KeyTranslate FontSelect FontMeasureLine FontDrawLine FontMeasureBox FontDrawBox DecoderInit DecoderClose "
         "DecoderDecode DecoderLastError KindInit KindClose KindDecode KindRelease KindLoad KindDraw KindNodeNotice "
         "ScriptInit ScriptContentLoaded ScriptLoadHandler ScriptRunHandler ScriptPoll ScriptGetVariable "
         "ScriptSetVariable ScriptCallInt ScriptCall ScriptClose ScriptBind ReaderOpen ReaderClose ReaderRead "
         "ReaderSize DeviceCommand RegistryRegister RegistryClose RegistryRelease RegistryReset OutputCall "
         "OutputSetBuffer OutputTick OutputClose HookDrawImage HookFillRect HookDrawTransformed HookCreateImage "
         "HookPageChanged HookNodeBegin FrameHook ExtraPlugin UserCallback EventHook AbortPoll DirtyHook ANY").split()
C = {name: n for n, name in enumerate(CALLS)}
# What an entry calls, in the order of play_reentry.h's Op.
OPS = ("Destroy Unload Apply Idle RenderFrame DrawClipped FlushDraw RenderStandalone Start Seek Advance LoadStream "
       "LoadFile DestroyStandalone SetPage ReleasePageImages AddItemCopy AddItemBlock AttachItem ElementAttach "
       "AttachToElements SetImageFile SetData MergePartRows Query Request Key Events Script Refit DisplayTarget "
       "Widgets Images Services PlayState").split()
O = {name: n for n, name in enumerate(OPS)}
REFUSED = OPS[:O["SetPage"]]
CHANGES = OPS[O["SetPage"]:O["Query"]]
ACTING = OPS[O["Query"]:]


def entry(call, op_name, a=0, b=0, skip=0):
    return u8(C[call]) + u8(skip) + u8(O[op_name]) + u8(a) + u8(b)


def plan(entries):
    assert len(entries) <= 24
    return u8(len(entries)) + b"".join(entries)


def every(call, names, a=0, b=0):
    return [entry(call, name, a, b) for name in names]


# Each acting operation by its sub-choice a: queries 8, requests 7, keys 6, events 3, scripts 6, refits 8,
# display targets 4, widgets 5, images 5, services 6, play state 3.
ACTING_CHOICES = {"Query": 8, "Request": 7, "Key": 6, "Events": 3, "Script": 6, "Refit": 8, "DisplayTarget": 4,
                  "Widgets": 5, "Images": 5, "Services": 6, "PlayState": 3}


def acting(call, b=1):
    return [entry(call, name, a, b) for name, n in ACTING_CHOICES.items() for a in range(n)
            if name not in ("DisplayTarget", "PlayState", "Refit")]


def registered_scene():
    """A registered resource, which the housekeeping of every 21st frame lets go, beside an image."""
    elements = [element(E_REGISTERED, 2, id=60), element(E_IMAGE, 1, x=2, y=2, id=61)]
    parts = [part([timeline([key(0)]), timeline([key(1)])], rows=R1, cells=[[0, 1]], id=2)]
    return content([page(elements, parts)], [image(PNG)], kinds=[kind_item(K_4401, b"\x01\x02\x03")])


def text_scene():
    """A text line and a text box at the top left, drawn whatever the display's size."""
    elements = [element(E_TEXT, 1, x=0, y=0, c1=0, attr=ATTR3, id=18),
                element(E_TEXT, 2, x=0, y=10, cw=40, ch=20, clip=0x88, c1=0, attr=ATTR3, flags=0x25, id=19)]
    parts = [part([timeline([key(0)]), timeline([key(1)])], rows=R1, cells=[[0, 1]], id=2)]
    return content([page(elements, parts)], texts=[text(b"Hello"), text(b"A box of words", box=True)])


def reenter_seeds():
    everything_actions = (gallery_actions() + item_actions() + standalone_actions() + display_actions())
    refusals = [name for name in REFUSED if name != "Destroy"] + ["Destroy"]
    seeds = {
        # Inside a frame: everything refused there, drawn by a kind handler, a font engine and a frame hook.
        "reenter_frame_kind_draw": header(REENTER | HOOKS) + plan(every("KindDraw", refusals + CHANGES)) + gallery()
        + gallery_actions(),
        "reenter_frame_text": header(REENTER) + plan(every("FontDrawLine", refusals) + every("FontSelect", CHANGES))
        + gallery() + gallery_actions(),
        "reenter_frame_standalone": header(REENTER | HOOKS, quirks=HOOK_IMAGES) + plan(
            every("FrameHook", CHANGES + ["RenderStandalone", "DestroyStandalone"], a=0x40, b=3))
        + widgets(2) + standalone_actions(),
        "reenter_frame_hooks": header(REENTER | HOOKS, quirks=HOOK_IMAGES) + plan(
            every("HookDrawImage", ["Idle", "RenderFrame", "FlushDraw", "AttachItem"])
            + every("AbortPoll", ["SetPage", "Destroy", "ElementAttach"])
            + every("DirtyHook", ["AddItemBlock", "Unload", "Idle", "SetImageFile"])
            + every("HookDrawTransformed", ["ReleasePageImages", "Apply"])
            + every("HookNodeBegin", ["MergePartRows", "SetData", "Images"])
            + every("KindNodeNotice", ["SetPage", "Query"]) + every("DecoderDecode", ["Images", "SetPage", "Idle"]))
        + gallery() + gallery_actions() + display_actions(),
        # Inside a frame, the calls that act; then the display replaced and cleared under the drawing.
        "reenter_frame_acting": header(REENTER | HOOKS) + plan([
            entry("FontDrawLine", "DisplayTarget", 0, 0x35), entry("KindDraw", "DisplayTarget", 2, 9),
            entry("FrameHook", "DisplayTarget", 1), entry("FrameHook", "DisplayTarget", 0, 0x22, skip=3)]
            + acting("KindDraw")[:20])
        + gallery() + gallery_actions(),
        "reenter_frame_acting_more": header(REENTER | HOOKS | BOTTOM_UP) + plan(acting("FrameHook", 0x21)[20:40] + [
            entry("FrameHook", "Refit", a, 0) for a in range(4)]) + gallery() + gallery_actions(),
        "reenter_frame_acting_last": header(REENTER) + plan(acting("FontDrawLine", 0x12)[40:] + [
            entry("FontDrawLine", "Refit", a, 0) for a in range(8)] + [entry("KindDraw", "PlayState", 2)])
        + gallery() + gallery_actions(),
        "reenter_step_acting": header(REENTER) + plan(acting("UserCallback", 0x32)[:24]) + widgets() + START
        + frames(1) + (post((CONTROL, 2)) + advance(1)) * 24 + frames(2),
        # Inside steps: user callbacks of control events, key handlers, the event hook; the changes act there.
        "reenter_step": header(REENTER) + plan(every("UserCallback", CHANGES, a=0x48, b=0x41)
                                               + every("ScriptRunHandler", refusals[:6])
                                               + every("EventHook", ["SetPage", "Query", "Request"]))
        + widgets() + START + frames(1) + (post((CONTROL, 2)) + advance(1)) * 10 + press(6) + frames(2)
        + post((NAV, 0)) + frames(2) + widget_actions(),
        "reenter_step_deferred": header(REENTER | LAZY_RELEASE) + plan(
            every("UserCallback", ["ReleasePageImages", "SetPage", "SetImageFile", "SetData", "AddItemCopy"], a=1,
                  b=2)) + widgets(2) + START + frames(1) + standalone_create(0, 1) + STOP + standalone_render(0)
        + START + IDLE + IDLE + (post((CONTROL, 2)) + advance(1) + FLUSH + IDLE) * 5 + frames(1),
        # Loads, apply and unload.
        "reenter_load": header(REENTER | BY_NAME) + plan(
            every("ReaderOpen", ["Destroy", "Unload", "LoadStream", "Apply"]) + every("ReaderRead", ["Idle", "Start"])
            + every("ScriptContentLoaded", ["LoadFile", "SetPage", "Query", "Images"]) + every("KindLoad", ["Seek"]))
        + gallery() + load(0, by_name=True) + load(LAZY_LOCK) + START + frames(1),
        "reenter_apply": header(REENTER) + plan(
            every("DecoderInit", ["Apply", "Destroy"]) + every("KindInit", ["Unload", "Idle", "Apply"], a=1)
            + every("ScriptInit", ["Destroy", "LoadStream", "Refit", "Services"]) + every("ScriptInit", ["Apply"]))
        + widgets(1) + START + frames(1) + refit(2, True) + frames(1) + refit(4, True) + frames(1),
        "reenter_unload": header(REENTER | HOOKS) + plan(
            every("ScriptClose", ["Destroy", "Unload", "Apply", "SetPage", "LoadFile", "Query"])
            + every("HookPageChanged", ["Destroy", "Unload", "SetPage", "ReleasePageImages", "AddItemCopy"])
            + every("KindRelease", ["Destroy", "Idle", "SetData"]))
        + gallery() + START + frames(1) + UNLOAD + load(0) + START + set_page(0) + frames(1) + UNLOAD + load(0),
        # The housekeeping of every 21st frame and the device's tick.
        "reenter_housekeeping": header(REENTER) + plan(
            every("OutputTick", refusals + ["SetPage", "Events", "Key"])
            + every("RegistryRelease", ["Destroy", "Unload", "Apply", "Idle", "SetPage", "Images", "Request"]))
        + registered_scene() + START + IDLE * 24 + frames(2),
        # The final teardown: calls from the closes of destroy.
        "reenter_destroy": header(REENTER) + plan(
            every("ScriptClose", ["Destroy", "SetPage", "Query", "Images", "Request", "Key"], a=3, b=4)
            + every("DecoderClose", ["Destroy", "Unload", "SetPage", "DisplayTarget", "Services"])
            + every("KindClose", ["Destroy", "AddItemCopy", "Widgets", "Refit"])
            + every("OutputClose", ["Destroy", "Query", "Events", "Script"]))
        + widgets(2) + START + frames(2),
        # Every operation once, at calls of any kind.
        "reenter_any": header(REENTER | HOOKS) + plan([entry("ANY", name, 7 * n, 3 * n, skip=5)
                                                       for n, name in enumerate(OPS[:24])]) + gallery()
        + everything_actions,
        "reenter_any_rest": header(REENTER | HOOKS | LAZY_RELEASE) + plan(
            [entry("ANY", name, 5 * n, 11 * n, skip=9) for n, name in enumerate(OPS[11:])]) + widgets()
        + navigation_actions(),
        "reenter_deep": header(REENTER) + plan(
            [entry("UserCallback", "Services", 0, 0), entry("UserCallback", "Services", 0, 1),
             entry("UserCallback", "Script", 4, 1), entry("ScriptRunHandler", "Destroy"),
             entry("FontDrawLine", "Events", 0, 13 | 0), entry("UserCallback", "Idle"),
             entry("ANY", "Events", 1, 2)]) + widgets(1) + START + frames(1) + services(2, 0) + frames(1),
        # Found by the mode: an image asked for by id on a stopped engine, lazily loaded, whose decoder switches
        # the page, which releases the page's images, the bytes being decoded among them.
        "reenter_found_decode_set_page": header(REENTER | LAZY_RELEASE)
        + plan([entry("DecoderDecode", "SetPage", 0, 2)])
        + content([widget_page(0), widget_page(1)], [image(PNG, id=5), image(JPEG, id=6)]) + surface(5 << 2),
        # Found by the mode: a font engine that replaces the display when asked for a font, on the text's way to
        # being drawn, was then given a description of the buffer it had let go.
        "reenter_found_select_font_display": header(REENTER, display=0x3F)
        + plan([entry("FontSelect", "DisplayTarget", 0, 0x35, skip=1)]) + text_scene() + START + frames(3),
        # Found by the mode: a decoder that asks for the image it is decoding had its bytes replaced under it by
        # the second preparation.
        "reenter_found_decode_image_surface": header(REENTER | HOOKS, quirks=HOOK_IMAGES, display=0x3F)
        + plan([entry("DecoderDecode", "Images", 0, 10, skip=2)]) + gallery() + gallery_actions(),
    }
    return seeds


def main():
    # Inputs a campaign found (found_*) are kept as they were found; every
    # other seed is written again.
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if not name.startswith("found_"):
            os.remove(os.path.join(OUT, name))
    every = (gallery_actions() + widget_actions() + navigation_actions() + script_actions() + standalone_actions()
             + item_actions() + display_actions())
    seeds = {
        "gallery": header() + gallery() + gallery_actions(),
        "gallery_lazy": header(LAZY_RELEASE) + gallery() + gallery_actions(),
        "gallery_hooks": header(HOOKS, quirks=HOOK_IMAGES) + gallery() + gallery_actions(),
        "gallery_hook_draws": header(HOOKS | BOTTOM_UP, quirks=HOOK_DRAWS | SERVICES_FAIL) + gallery()
        + gallery_actions(),
        "gallery_quirks": header(quirks=WRONG_FORMAT | KIND_FAILS | FONT_FAILS, display=0xFF) + gallery()
        + gallery_actions(),
        "gallery_bare": header(leave_out=NO_DECODER | NO_KINDS | NO_FONT, display=0x40) + gallery()
        + gallery_actions(),
        "widgets": header() + widgets() + widget_actions(),
        "widgets_0x103": header() + widgets(1, version=3) + widget_actions(),
        "navigation_eager": header() + widgets() + navigation_actions(),
        "navigation_lock": header(LAZY_LOCK) + widgets() + navigation_actions(),
        "navigation_release": header(LAZY_RELEASE | BY_NAME) + widgets() + navigation_actions(),
        "navigation_both": header(LAZY_LOCK | LAZY_RELEASE | UNVERIFIED, leave_out=NO_SERVICES) + widgets()
        + navigation_actions(),
        "scripts": header() + widgets(2) + script_actions(),
        "scripts_failing": header(quirks=SCRIPT_FAILS | SERVICES_FAIL | KEYS_UNKNOWN) + widgets(2) + load(0)
        + script_actions(),
        "scripts_without": header(leave_out=NO_SCRIPT | NO_KEYS | NO_READER) + widgets(2) + script_actions(),
        "standalone": header() + widgets(2) + standalone_actions(),
        "items": header() + gallery() + item_actions(),
        "items_lazy": header(LAZY_LOCK) + widgets() + item_actions(),
        "display": header(HOOKS) + widgets(1) + display_actions(),
        "exclusive_ten_tables": header(LAZY_RELEASE) + content([widget_page(0), widget_page(1)], [image(PNG)],
                                                               exclusive=True, tables=13) + navigation_actions(),
        "few_tables": header() + content([widget_page(0)], [image(PNG)], tables=9) + widget_actions(),
        "no_tables": header(LAZY_RELEASE) + content([widget_page(0)], [image(PNG)], tables=12) + every,
        "version_0x102": header(LAZY_RELEASE) + content([widget_page(0), widget_page(1)], [image(PNG)], version=4)
        + navigation_actions(),
        "everything": header(HOOKS) + widgets() + every,
        "everything_gallery": header(LAZY_RELEASE) + gallery() + every,
        "empty": b"",
        "missing_image": header() + content([widget_page(0)], [image(PNG), image(PNG, storage=MISSING)])
        + frames(1) + load(LAZY_RELEASE) + START + frames(2) + load(0) + frames(1),
    }
    seeds.update(reenter_seeds())
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
