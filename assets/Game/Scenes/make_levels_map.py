#!/usr/bin/env python3
"""Writes LevelsMap.json, the level map scene, and ../Prefabs/LevelTile.json, its tile: run it
in this folder after a change.

The scene: CanvasMain (its scaler's reference resolution and the places of the scroll view and
the menu bar are set by the LevelsMap controller for the orientation) with the background
CanvasBg, the scroll view whose Content holds the tile Level_1 (the other 98 are its clones),
the menu bar (total stars, achievements, back) and the hidden achievements panel with its five
badges. Level_1 hangs from the content's upper left corner at (290, -290): three tiles 430
apart fill a 1440-unit line with 100 units either side.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import image, node, sheet, stretch, write  # noqa: E402

INK = "#2E3B33"
MOSS = "#4A7C59"
SAGE = "#6B8F71"
SAND = "#E0B457"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
DIM = "#0E1511B8"
WHITE = "#FFFFFF"

LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"

MAP = "LevelMap"
TILE = 380


def at(ax, ay, x, y, w, h, pivot=None):
    return {"anchorMin": [ax, ay], "anchorMax": [ax, ay], "pivot": pivot or [0.5, 0.5],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def text(value, font=LATO_BOLD, size=64, colour=INK, align="MiddleCenter"):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": colour,
            "alignment": align, "horizontalOverflow": "Overflow", "raycastTarget": False}


def button_component(operations, target=None):
    c = {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                    "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.08},
         "onClick": [{"target": MAP, "component": "LevelsMap", "operation": op}
                     for op in operations]}
    if target:
        c["targetGraphic"] = target
    return c


def tile():
    """The level tile: the frame (the tile's own image), the photograph above the stars, the
    number on its badge in the corner, and the two lock overlays."""
    return node("LevelTile", at(0, 1, 290, -290, TILE, TILE), [
        image(WHITE, sheet("level", "frame"), sliced=True, raycast=True),
        {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                    "pressedColor": "#D0D0D0", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.08},
         "onClick": [{"component": "CanvasLevel", "operation": "SelectLevel"}]},
        {"type": "CanvasLevel", "stars": "./Stars", "canvasLocked": "./CanvasLocked",
         "CanvasLockedStar": "./CanvasLockedStar", "starsToUnlock": "./StarsToUnlock",
         "levelNumberBg": "./LevelNumberBg", "levelText": "./LevelNumberBg/LevelText"}], [
        node("Image", at(0.5, 1, 0, -26, 328, 219, [0.5, 1]), [image(WHITE)]),
        # The empty star slots of an open level not won yet hang from the number's badge, so
        # that they show exactly when the tile is open; once won, the stars cover them.
        node("LevelNumberBg", at(0, 1, 58, -58, 112, 112),
             [image(MOSS, sheet("level", "badge"))],
             [node("LevelText", stretch(), [text("1", QUICK_BOLD, 58, WHITE)]),
              node("StarSlots", at(0.5, 0.5, 132, -253, 282, 94),
                   [image("#FFFFFF66", sheet("stars", "stars_0"), preserve=True)])]),
        node("Stars", at(0.5, 0, 0, 22, 282, 94, [0.5, 0]),
             [image(WHITE, sheet("stars", "stars_0"), preserve=True)]),
        node("CanvasLocked", at(0.5, 0.5, 0, 0, 130, 156),
             [image(WHITE, sheet("level", "lock"), preserve=True)], active=False),
        node("CanvasLockedStar", at(0.5, 0.5, 0, 60, 100, 120),
             [image(WHITE, sheet("level", "lock"), preserve=True)], active=False),
        node("StarsToUnlock", at(0.5, 0.5, 0, -86, 260, 96), children=[
            node("Star", at(0, 0.5, 40, 0, 84, 84), [image(WHITE, sheet("icons", "star"),
                                                           preserve=True)]),
            node("Count", at(1, 0.5, -80, 0, 150, 96), [text("0", QUICK_BOLD, 72, INK)]),
        ], active=False),
    ])


def menu_button(name, caption, operation):
    """The cell the menu bar gives a button (placed for the orientation by the LevelsMap
    controller: tall and narrow in portrait, wide in landscape) takes the tap; the face inside
    keeps a button's shape in both: 28 units inside the cell's sides, 170 high."""
    face = {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [-56, 170]}
    return node(name, stretch(), [image("#00000000", raycast=True),
                                  button_component([operation], "./Face")],
                [node("Face", face, [image(MOSS, sheet("ui", "button"), sliced=True)],
                      [node("Label", stretch(), [text(caption, QUICK_BOLD, 48, WHITE)])])])


def menu():
    stars = node("TotalStars", stretch(), children=[
        node("Star", at(0.3, 0.5, 0, 0, 110, 110), [image(WHITE, sheet("icons", "star"),
                                                          preserve=True)]),
        node("TotalStarsText", at(0.65, 0.5, 0, 0, 240, 110), [text("0", QUICK_BOLD, 80, INK)]),
    ])
    return node("CanvasMenu", stretch(), [image(CARD, sheet("ui", "card"), sliced=True)], [
        stars,
        menu_button("ButtonAchievement", "Awards", "OpenAchievement"),
        menu_button("ButtonBack", "Back", "Menu"),
    ])


def badge(name, x, y):
    return node(name, at(0.5, 0.5, x, y, 190, 190), [image(WHITE, sheet("level", "badge"),
                                                           preserve=True)])


def achievements():
    return node("Achievement", stretch(), [image(DIM, raycast=True)], [
        node("Card", at(0.5, 0.5, 0, 105, 1360, 1060),
             [image(CARD, sheet("ui", "card"), sliced=True, raycast=True)]),
        node("Title", at(0.5, 0.5, 0, 540, 1200, 110), [text("Awards", QUICK_BOLD, 84, INK)]),
        badge("StoryMode", 500, -150), badge("HardMode", -500, -150),
        badge("StoryModeAll", 500, 400), badge("HardModeAll", -532, 400), badge("All", 0, 125),
        node("ButtonClose", at(0.5, 0.5, 0, -250, 420, 130),
             [image(SAND, sheet("ui", "button"), sliced=True, raycast=True),
              button_component(["CloseAchievement"])],
             [node("Label", stretch(), [text("Close", QUICK_BOLD, 64, WHITE)])]),
    ], active=False)


def levels_map():
    # The content stretches over the view and its size (set for the orientation) is what it
    # reaches beyond the view: that much it can scroll.
    content = node("Content", {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 1],
                               "anchoredPosition": [0, 0], "sizeDelta": [0, 12220]},
                   children=[{"instance": "Game/Prefabs/LevelTile", "name": "Level_1"},
                             # After the last level: the player's own photographs
                             # (Game/Prefabs/PhotosTile, written by make_your_photos.py).
                             {"instance": "Game/Prefabs/PhotosTile", "name": "YourPhotosTile"}])
    scroll = node("ScrollView", {"anchorMin": [0, 0.135], "anchorMax": [1, 1],
                                 "offsetMin": [0, 0], "offsetMax": [0, 0]},
                  [image("#00000000", raycast=True), {"type": "RectMask2D"},
                   {"type": "ScrollRect", "content": "CanvasMain/ScrollView/Content",
                    "horizontal": False, "vertical": True, "scrollSensitivity": 215}],
                  [content])
    canvas = node("CanvasMain", None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "Expand"}], [
        node("CanvasBg", stretch(), [image(PAPER)]),
        scroll,
        menu(),
        achievements(),
    ])
    controller = node(MAP, None, [
        {"type": "LevelsMap", "totalStarsCanvas": "CanvasMain/CanvasMenu/TotalStars",
         "achievement": "CanvasMain/Achievement",
         "buttonBack": "CanvasMain/CanvasMenu/ButtonBack",
         "buttonAchievement": "CanvasMain/CanvasMenu/ButtonAchievement",
         "canvasMenu": "CanvasMain/CanvasMenu", "scrollView": "CanvasMain/ScrollView",
         "levelsRows": 3}])
    return {"nodes": [canvas, controller,
                      node("Sound", None, [{"type": "Sound"}]),
                      node("Music", None, [{"type": "DontDestroyObj"},
                                           {"type": "Music", "clip": "Sounds/music",
                                            "loop": True}])]}


if __name__ == "__main__":
    write("LevelsMap.json", levels_map())
    write("../Prefabs/LevelTile.json", tile())
