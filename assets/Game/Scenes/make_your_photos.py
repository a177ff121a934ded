#!/usr/bin/env python3
"""Writes YourPhotos.json, the screen of the levels made of the player's own photographs, and
../Prefabs/PhotosTile.json, the tile after the last level of the level map that opens it: run
it in this folder after a change.

The screen: CanvasMain (its scaler's reference resolution and the places of the two cards are
set by the YourPhotos controller for the orientation) with the header (title, back), the card
that makes a level (hint, path field, Choose and Make, the progress bar with its text and
Cancel, the message), and the card of the made levels: a scroll view whose Content holds the
hidden row template that the controller clones once per level.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import at, image, node, sheet, stretch, write  # noqa: E402

INK = "#2E3B33"
MUTED = "#6E7A70"
MOSS = "#4A7C59"
SAGE = "#6B8F71"
SAND = "#E0B457"
CLAY = "#B5573B"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
FIELD = "#FFFFFF"
WHITE = "#FFFFFF"

LATO = "Fonts/Lato-Regular"
LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"

SCREEN = "YourPhotos"
TILE = 380


def band(x0, y0, x1, y1, margin=(0, 0, 0, 0)):
    """Stretched between anchors, with offsets (left, bottom, right, top) inwards."""
    return {"anchorMin": [x0, y0], "anchorMax": [x1, y1],
            "offsetMin": [margin[0], margin[1]], "offsetMax": [-margin[2], -margin[3]]}


def text(value, font=LATO_BOLD, size=56, colour=INK, align="MiddleCenter", wrap=False):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": colour,
            "alignment": align, "horizontalOverflow": "Wrap" if wrap else "Overflow",
            "raycastTarget": False}


def button(name, rect, caption, operation, colour=MOSS, component="YourPhotos", size=56,
           target=SCREEN):
    binding = {"component": component, "operation": operation}
    if target:
        binding["target"] = target
    return node(name, rect, [
        image(colour, sheet("ui", "button"), sliced=True, raycast=True),
        {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                    "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.08},
         "onClick": [binding]}],
        [node("Label", stretch(), [text(caption, QUICK_BOLD, size, WHITE)])])


def header():
    return node("Header", band(0, 0.915, 1, 1), [image(CARD, sheet("ui", "card"), sliced=True)], [
        node("Title", band(0, 0, 0.7, 1, (70, 0, 0, 0)),
             [text("Your photos", QUICK_BOLD, 96, INK, "MiddleLeft")]),
        button("ButtonBack", band(0.72, 0.18, 0.97, 0.82), "Back", "Back", SAGE, size=64),
    ])


def add_card():
    field = "CanvasMain/AddCard/PathField"
    return node("AddCard", band(0.04, 0.6, 0.96, 0.905),
                [image(CARD, sheet("ui", "card"), sliced=True)], [
        node("Heading", band(0, 1, 1, 1, (60, -150, 60, 40)),
             [text("A level of your own photograph", QUICK_BOLD, 70, INK, "MiddleLeft")]),
        node("Hint", band(0, 1, 1, 1, (60, -330, 60, 160)),
             [text("Choose a JPEG or PNG picture, drop one on the window, or type its path. "
                   "Ten differences are made in it; it plays like any level.",
                   LATO, 46, MUTED, "UpperLeft", wrap=True)]),
        node("PathField", band(0, 1, 1, 1, (60, -480, 60, 350)), [
            image(FIELD, sheet("ui", "pill"), sliced=True, raycast=True),
            {"type": "InputField", "textComponent": field + "/Clip/Text",
             "placeholder": field + "/Placeholder", "characterLimit": 1024,
             "onSubmit": [{"target": SCREEN, "component": "YourPhotos", "operation": "Make"}]}], [
            node("Placeholder", stretch(44), [text("~/Pictures/garden.jpg", LATO, 48, "#9AA39B",
                                                   "MiddleLeft")]),
            # A path longer than the field is clipped at the field's inner edges (the screen
            # then shows its end, the file's name).
            node("Clip", band(0, 0, 1, 1, (44, 0, 44, 0)), [{"type": "RectMask2D"}], [
                node("Text", band(0, 0, 1, 1, (0, 44, 0, 44)),
                     [text("", LATO, 48, INK, "MiddleLeft")]),
            ]),
        ]),
        button("ButtonChoose", band(0, 1, 0.5, 1, (60, -650, 20, 510)), "Choose a file...",
               "Choose", SAND),
        button("ButtonMake", band(0.5, 1, 1, 1, (20, -650, 60, 510)), "Make the level", "Make"),
        node("Progress", band(0, 1, 1, 1, (60, -650, 60, 510)), children=[
            node("Bar", band(0, 0.5, 0.72, 1, (0, 4, 0, 0)),
                 [image(PAPER, sheet("ui", "pill"), sliced=True)], [
                node("Fill", {"anchorMin": [0, 0], "anchorMax": [0.02, 1],
                              "offsetMin": [0, 0], "offsetMax": [0, 0]},
                     [image(MOSS, sheet("ui", "pill"), sliced=True)]),
            ]),
            node("ProgressText", band(0, 0, 0.72, 0.5, (10, 0, 0, 4)),
                 [text("Making the level... 0%", LATO_BOLD, 44, INK, "MiddleLeft")]),
            button("ButtonCancel", band(0.75, 0, 1, 1), "Cancel", "Cancel", CLAY),
        ], active=False),
        node("Message", band(0, 0, 1, 1, (60, 40, 60, 690)),
             [text("", LATO_BOLD, 48, CLAY, "UpperLeft", wrap=True)]),
    ])


def mode(name, x, colour):
    """A mode's stars and its play button on a made level's row."""
    operation = "Play" + name
    return [
        node(name + "Stars", at(0, 0, x, 145, 210, 70, [0, 0.5]),
             [image(WHITE, sheet("stars", "stars_0"), preserve=True)]),
        button("Button" + name, at(0, 0, x, 20, 340, 80, [0, 0]), name, operation,
               component="PhotoLevelRow", size=46, target=None)
        | {"components": [image(colour, sheet("ui", "button"), sliced=True, raycast=True),
                          {"type": "PhotoLevelRow"},
                          {"type": "Button",
                           "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                                      "pressedColor": "#C8C8C8",
                                      "disabledColor": "#C8C8C880", "fadeDuration": 0.08},
                           "onClick": [{"component": "PhotoLevelRow",
                                        "operation": operation}]}]},
    ]


def row():
    """One made level: its picture, number and title, and per mode its stars and button."""
    return node("Row", at(0.5, 1, 0, -30, 1180, 300, [0.5, 1]),
                [image(PAPER, sheet("ui", "card"), sliced=True)], [
        node("Preview", at(0, 0.5, 30, 0, 360, 240, [0, 0.5]), [image(WHITE)]),
        node("Number", at(0, 1, 30, -14, 110, 70, [0, 1]),
             [image(MOSS, sheet("ui", "pill"), sliced=True)],
             [node("Label", stretch(), [text("P1", QUICK_BOLD, 44, WHITE)])]),
        node("Title", band(0, 1, 1, 1, (420, -100, 30, 20)),
             [text("photo", QUICK_BOLD, 58, INK, "MiddleLeft")]),
        *mode("Story", 420, MOSS),
        *mode("Hard", 800, CLAY),
    ], active=False)


def list_card():
    content = node("Content", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                               "anchoredPosition": [0, 0], "sizeDelta": [0, 400]},
                   children=[row()])
    scroll = node("ScrollView", band(0, 0, 1, 1, (20, 20, 20, 170)),
                  [image("#00000000", raycast=True), {"type": "RectMask2D"},
                   {"type": "ScrollRect", "content": "CanvasMain/ListCard/ScrollView/Content",
                    "horizontal": False, "vertical": True, "scrollSensitivity": 215}],
                  [content])
    return node("ListCard", band(0.04, 0.02, 0.96, 0.585),
                [image(CARD, sheet("ui", "card"), sliced=True)], [
        node("Heading", band(0, 1, 1, 1, (60, -150, 60, 40)),
             [text("Your levels", QUICK_BOLD, 70, INK, "MiddleLeft")]),
        scroll,
        node("Empty", band(0, 0, 1, 1, (80, 80, 80, 200)),
             [text("No levels of your own yet.", LATO, 48, MUTED,
                   "UpperLeft", wrap=True)]),
    ])


def your_photos():
    canvas = node("CanvasMain", None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "Expand"}], [
        node("CanvasBg", stretch(), [image(PAPER)]),
        header(),
        add_card(),
        list_card(),
    ])
    base = "CanvasMain/AddCard/"
    controller = node(SCREEN, None, [
        {"type": "YourPhotos", "canvasMain": "CanvasMain", "addCard": "CanvasMain/AddCard",
         "listCard": "CanvasMain/ListCard", "pathField": base + "PathField",
         "buttonChoose": base + "ButtonChoose", "buttonMake": base + "ButtonMake",
         "progress": base + "Progress", "progressFill": base + "Progress/Bar/Fill",
         "progressText": base + "Progress/ProgressText", "messageText": base + "Message",
         "hintText": base + "Hint", "content": "CanvasMain/ListCard/ScrollView/Content",
         "rowTemplate": "CanvasMain/ListCard/ScrollView/Content/Row",
         "emptyText": "CanvasMain/ListCard/Empty"}])
    return {"nodes": [canvas, controller,
                      node("Sound", None, [{"type": "Sound"}]),
                      node("Music", None, [{"type": "DontDestroyObj"},
                                           {"type": "Music", "clip": "Sounds/music",
                                            "loop": True}])]}


def photos_tile():
    """The tile after the last level: the same frame as a level tile, a large "+" on the
    picture's place, the caption and the count of levels made."""
    return node("PhotosTile", at(0, 1, 290, -290, TILE, TILE), [
        image(WHITE, sheet("level", "frame"), sliced=True, raycast=True),
        {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                    "pressedColor": "#D0D0D0", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.08},
         "onClick": [{"component": "PhotosTile", "operation": "Open"}]},
        {"type": "PhotosTile", "countText": "./Count"}], [
        node("Picture", at(0.5, 1, 0, -26, 328, 196, [0.5, 1]), [image(SAGE)], [
            node("Plus", stretch(), [text("+", QUICK_BOLD, 160, WHITE)]),
        ]),
        node("Caption", at(0.5, 0, 0, 104, 340, 64), [text("Your photos", QUICK_BOLD, 50, INK)]),
        node("Count", at(0.5, 0, 0, 50, 340, 44), [text("", LATO, 36, MUTED)]),
    ])


if __name__ == "__main__":
    write("YourPhotos.json", your_photos())
    write("../Prefabs/PhotosTile.json", photos_tile())
