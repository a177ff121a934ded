#!/usr/bin/env python3
"""Writes the game's start-up scenes: run it in this folder after a change.

Loader.json — the first scene of the build: the badge, the title, the progress bar (it carries
the Loader), the two status lines, the content-bundle controller, and the dialog holder with the
no-connection and download-consent dialogs (hidden until the controller shows them).
The main menu is written by make_main_menu.py.

Canvas units: the short side of the screen is 1080 units (Expand from 1080 x 1080), so one
centred column fits portrait and landscape screens alike. The dialogs have a canvas of their
own, whose cards ScreenModal places for the orientation.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import node, stretch  # noqa: E402

INK = "#2E3B33"
MOSS = "#4A7C59"
SAGE = "#6B8F71"
SAND = "#C9A66B"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
TRACK = "#CCD6C8"
MUTED = "#7D8A80"
WHITE = "#FFFFFF"
DIM = "#1C2620A6"

LATO = "Fonts/Lato-Regular"
LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"

UI = "Game/Sprites/UI/"


def centred(w, h, x=0, y=0):
    return {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def top(y, h, margin=0):
    """A band across the parent hung y units below its top edge."""
    return {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
            "anchoredPosition": [0, -y], "sizeDelta": [-2 * margin, h]}


def text(value, font=LATO, size=40, color=INK, align="MiddleCenter", wrap=False):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": color,
            "alignment": align, "horizontalOverflow": "Wrap" if wrap else "Overflow",
            "raycastTarget": False}


def image(sprite=None, color=WHITE, sliced=True, raycast=False):
    c = {"type": "Image", "color": color, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = UI + sprite
        if sliced:
            c["imageType"] = "Sliced"
    return c


def button(name, caption, rect, colour, bindings):
    return node(name, rect, [
        image("pill", colour, raycast=True),
        {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F2F2F2",
                    "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.1},
         "onClick": [{"target": "LoadLevelBundles", "component": "LoadLevelBundles",
                      "operation": op} for op in bindings]}],
        [node("Label", stretch(), [text(caption, LATO_BOLD, 46, WHITE)])])


def bottom(y, h, margin=0):
    """A band across the parent standing y units above its bottom edge."""
    return {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
            "anchoredPosition": [0, y], "sizeDelta": [-2 * margin, h]}


def half(side, gap=16):
    """The left or right half of the parent, `gap` units apart from the other half."""
    if side == "left":
        return {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "offsetMin": [0, 0],
                "offsetMax": [-gap, 0]}
    return {"anchorMin": [0.5, 0], "anchorMax": [1, 1], "offsetMin": [gap, 0],
            "offsetMax": [0, 0]}


def dialog(name, title, message, buttons):
    """A hidden dialog: a dimmed screen that takes the taps and the card "CanvasBg", which
    ScreenModal places for the orientation (a centred card of about a third of the width and
    half the height in landscape, most of the width and a good quarter of the height in
    portrait). The card holds its soft shadow and face, then the title, the message and the
    buttons, each placed from the card's edges, so they follow it. Laid out for the smallest
    card the dialog canvas gives (about 790 x 580 units, a 4:3 landscape or a square window)."""
    return node(name, stretch(), [image(None, DIM, raycast=True)], [
        node("CanvasBg", {"anchorMin": [0.1, 0.355], "anchorMax": [0.9, 0.635],
                          "offsetMin": [0, 0], "offsetMax": [0, 0]}, children=[
            node("Shadow", {"anchorMin": [0, 0], "anchorMax": [1, 1],
                            "offsetMin": [-28, -40], "offsetMax": [28, 16]},
                 [image("shadow", "#00000059")]),
            node("Face", stretch(), [image("card", CARD, raycast=True)]),
            node("CanvasTop", top(44, 96, 50),
                 children=[node("TextTop", stretch(), [text(title, QUICK_BOLD, 64, INK)])]),
            node("CanvasMid", {"anchorMin": [0, 0], "anchorMax": [1, 1],
                               "offsetMin": [60, 190], "offsetMax": [-60, -150]},
                 children=[node("TextMid", stretch(),
                                [text(message, LATO, 50, INK, "MiddleCenter", wrap=True)])]),
            node("CanvasBottom", bottom(44, 130, 50), children=buttons),
        ]),
    ], active=False)


def background():
    return node("Background", stretch(), [image(None, PAPER)], [
        # Two soft moss discs behind the column: the game's look without a photograph.
        node("GlowTop", {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                         "anchoredPosition": [-60, -40], "sizeDelta": [720, 720]},
             [image("disc", "#4A7C5921", sliced=False)]),
        node("GlowBottom", {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
                            "anchoredPosition": [40, 60], "sizeDelta": [860, 860]},
             [image("disc", "#C9A66B26", sliced=False)]),
    ])


def progress_bar():
    base = "Canvas/Center/ProgressBar"
    return node("ProgressBar", top(660, 40, 90), [
        {"type": "Slider", "fillRect": base + "/FillArea/Fill", "interactable": False,
         "transition": "None", "value": 0},
        {"type": "Loader"}], [
        node("Background", stretch(), [image("pill", TRACK)]),
        node("FillArea", stretch(), children=[
            node("Fill", {"anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [0, 0]},
                 [image("pill", MOSS)])]),
    ])


def loader():
    column = node("Center", centred(900, 960), children=[
        node("Logo", {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
                      "anchoredPosition": [0, 0], "sizeDelta": [320, 320]},
             [{"type": "Image", "sprite": UI + "logo", "preserveAspect": True,
               "raycastTarget": False}]),
        node("Title", top(350, 130), [text("Quillmoss", QUICK_BOLD, 116, INK)]),
        node("Tagline", top(480, 60), [text("Spot the differences", LATO, 42, SAGE)]),
        progress_bar(),
        node("TextLoading", top(726, 60), [text("Loading...", LATO_BOLD, 38, INK)]),
        node("TextDownload", top(790, 54), [text("", LATO, 34, MUTED)]),
    ])
    # The dialogs have a canvas of their own, over the loader's, scaled like the game's panels
    # (1440 x 2960 matched half way), so ScreenModal's bands give cards of a useful size on
    # phones, tablets and desktop windows in either orientation.
    dialogs = node("Dialogs", None, [
        {"type": "Canvas", "sortingOrder": 10},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "MatchWidthOrHeight",
         "matchWidthOrHeight": 0.5},
        {"type": "ScreenModal"},
        {"type": "Dialog", "dialogNoInternet": "Dialogs/DialogNoInternet",
         "dialogNeedDownload": "Dialogs/DialogNeedDownload"}], [
        dialog("DialogNoInternet", "No connection",
               "The level pictures are downloaded once, on the first start. "
               "Connect to the internet and try again.",
               [button("ButtonRestart", "Try again", centred(440, 130), MOSS,
                       ["RestartLoaderScene"])]),
        dialog("DialogNeedDownload", "Download the levels?",
               "The level pictures ({size}) are downloaded once. "
               "You are on mobile data: download them now?",
               [button("ButtonWait", "Wait for Wi-Fi", half("left"), SAND,
                       ["RestartLoaderScene"]),
                button("ButtonDownload", "Download", half("right"), MOSS,
                       ["LoadWithMobile", "HideDialogNeedDownload"])]),
    ])
    canvas = node("Canvas", None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1080, 1080], "screenMatchMode": "Expand"}],
        [background(), column])
    controller = node("LoadLevelBundles", None, [
        {"type": "LoadLevelBundles", "textLoading": "Canvas/Center/TextLoading",
         "textDownload": "Canvas/Center/TextDownload"}])
    return {"nodes": [canvas, dialogs, controller]}


if __name__ == "__main__":
    for name, scene in (("Loader", loader()),):
        with open(name + ".json", "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
