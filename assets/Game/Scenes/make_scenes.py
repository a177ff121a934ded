#!/usr/bin/env python3
"""Writes the game's start-up scenes: run it in this folder after a change.

Loader.json — the first scene of the build: the badge, the title, the progress bar (it carries
the Loader), the two status lines, the content-bundle controller, and the dialog holder with the
no-connection and download-consent dialogs (hidden until the controller shows them).
The main menu is written by make_main_menu.py.

Canvas units: the short side of the screen is 1080 units (Expand from 1080 x 1080), so one
centred column and centred dialog cards fit portrait and landscape screens alike.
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
        [node("Label", stretch(), [text(caption, LATO_BOLD, 40, WHITE)])])


def dialog(name, title, message, buttons):
    """A hidden dialog: a dimmed screen that takes the taps, a soft shadow and the card
    "CanvasBg" with its title, message and buttons."""
    card_w, card_h = 880, 640
    return node(name, stretch(), [image(None, DIM, raycast=True)], [
        node("Shadow", centred(card_w + 56, card_h + 56, 0, -10), [image("shadow", "#00000059")]),
        node("CanvasBg", centred(card_w, card_h), [image("card", CARD, raycast=True)], [
            node("CanvasTop", top(56, 90, 60),
                 children=[node("TextTop", stretch(), [text(title, QUICK_BOLD, 60, INK)])]),
            node("CanvasMid", top(170, 250, 70),
                 children=[node("TextMid", stretch(),
                                [text(message, LATO, 40, INK, "MiddleCenter", wrap=True)])]),
            node("CanvasBottom", top(470, 110, 60), children=buttons),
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
    dialogs = node("Dialogs", stretch(), [
        {"type": "Dialog", "dialogNoInternet": "Canvas/Dialogs/DialogNoInternet",
         "dialogNeedDownload": "Canvas/Dialogs/DialogNeedDownload"}], [
        dialog("DialogNoInternet", "No connection",
               "The level pictures are downloaded once, on the first start. "
               "Connect to the internet and try again.",
               [button("ButtonRestart", "Try again", centred(420, 110), MOSS,
                       ["RestartLoaderScene"])]),
        dialog("DialogNeedDownload", "Download the levels?",
               "The level pictures ({size}) are downloaded once. "
               "You are on mobile data: download them now?",
               [button("ButtonDownload", "Download", centred(360, 110, 200, 0), MOSS,
                       ["LoadWithMobile", "HideDialogNeedDownload"]),
                button("ButtonWait", "Wait for Wi-Fi", centred(360, 110, -200, 0), SAND,
                       ["RestartLoaderScene"])]),
    ])
    canvas = node("Canvas", None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1080, 1080], "screenMatchMode": "Expand"}],
        [background(), column, dialogs])
    controller = node("LoadLevelBundles", None, [
        {"type": "LoadLevelBundles", "textLoading": "Canvas/Center/TextLoading",
         "textDownload": "Canvas/Center/TextDownload"}])
    return {"nodes": [canvas, controller]}


if __name__ == "__main__":
    for name, scene in (("Loader", loader()),):
        with open(name + ".json", "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
