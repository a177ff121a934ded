#!/usr/bin/env python3
"""Writes Showcase.json, the engine's UI showcase scene: run it in this folder after a change.

The scene is made by this script (JSON has no comments and the scroll view, buttons and
cards repeat a lot), with the prefab it places twice (../Prefabs/FitterFrame.json). Two columns, each a card on the background: "basics" (images, both
fonts, buttons, a task, group opacity) and "controls" (scroll view, slider, text input,
aspect-ratio fitters). ShowcaseController stacks them in portrait and sets them side by side
in landscape. Canvas units: the short side of the screen is 1080 units.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import node, stretch, write  # noqa: E402

INK = "#2E3B33"
MOSS = "#4A7C59"
SAGE = "#6B8F71"
SAND = "#C9A66B"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
MUTED = "#8A958C"
WHITE = "#FFFFFF"

LATO = "Fonts/Lato-Regular"
LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"
QUICK = "Fonts/Quicksand-Medium"

BODY_WIDTH = 952  # the content width inside a card


def top_left(x, y, w, h):
    """A rect hung from the parent's upper-left corner: x right, y down (canvas units)."""
    return {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
            "anchoredPosition": [x, -y], "sizeDelta": [w, h]}


def text(value, font=LATO, size=40, color=INK, align="MiddleLeft"):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": color,
            "alignment": align, "horizontalOverflow": "Overflow", "raycastTarget": False}


def heading(name, value, y):
    return node(name, top_left(0, y, BODY_WIDTH, 44), [text(value.upper(), LATO_BOLD, 30, SAGE)])


def label(name, value, x, y, w, h=52, font=LATO, size=40, color=INK, align="MiddleLeft"):
    return node(name, top_left(x, y, w, h), [text(value, font, size, color, align)])


def button(name, caption, x, y, w, colour, operation=None, interactable=True, ink=WHITE):
    comps = [{"type": "Image", "sprite": "Dev/Sprites/button", "imageType": "Sliced",
              "color": colour},
             {"type": "Button", "interactable": interactable,
              "colors": {"normalColor": WHITE, "highlightedColor": "#F2F2F2",
                         "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                         "fadeDuration": 0.1},
              "onClick": ([{"target": "Canvas", "component": "ShowcaseController",
                            "operation": operation}] if operation else [])}]
    return node(name, top_left(x, y, w, 110), comps,
                [node("Label", stretch(), [text(caption, LATO_BOLD, 40, ink, "MiddleCenter")])])


def card(name, children):
    return node(name, stretch(24), [
        {"type": "Image", "sprite": "Dev/Sprites/panel", "imageType": "Sliced", "color": CARD,
         "raycastTarget": False}],
        [node("Body", {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
                       "anchoredPosition": [0, 0], "sizeDelta": [BODY_WIDTH, 950]},
              children=children)])


def group_chip(name, alpha, x, y):
    return node(name, top_left(x, y, 300, 110), [
        {"type": "CanvasGroup", "alpha": alpha},
        {"type": "Image", "sprite": "Dev/Sprites/button", "imageType": "Sliced", "color": MOSS}],
        [node("Label", stretch(), [text("%d%%" % round(alpha * 100), LATO_BOLD, 40, WHITE,
                                        "MiddleCenter")])])


def column_a():
    return node("ColumnA", {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                children=[card("CardA", [
                    node("Emblem", top_left(0, 0, 150, 150),
                         [{"type": "Image", "sprite": "Dev/Sprites/emblem",
                           "preserveAspect": True}]),
                    label("Title", "Quillmoss", 184, 0, 760, 90, QUICK_BOLD, 84, INK),
                    label("Subtitle", "Engine showcase", 188, 96, 400, 50, LATO, 40, MUTED),
                    label("Orientation", "Portrait", 560, 96, 392, 50, LATO, 32, SAGE,
                          "MiddleRight"),
                    heading("TextHeading", "Text in two fonts", 196),
                    label("LatoSample", "Lato: the quick brown fox jumps", 0, 246, BODY_WIDTH,
                          56, LATO, 44),
                    label("QuicksandSample", "Quicksand: over the lazy dog", 0, 306,
                          BODY_WIDTH, 56, QUICK, 44),
                    heading("ButtonHeading", "Buttons", 396),
                    button("ClickButton", "Click me", 0, 446, 300, MOSS, "Click"),
                    button("ResetButton", "Reset", 326, 446, 300, SAND, "ResetClicks"),
                    button("DisabledButton", "Disabled", 652, 446, 300, MUTED,
                           interactable=False),
                    label("ClickLabel", "Not clicked yet", 0, 572, BODY_WIDTH),
                    heading("TaskHeading", "A task that waits", 656),
                    label("TaskLabel", "Waiting 2 s for a task...", 0, 706, BODY_WIDTH),
                    heading("GroupHeading", "Group opacity", 790),
                    group_chip("Group100", 1.0, 0, 840),
                    group_chip("Group60", 0.6, 326, 840),
                    group_chip("Group30", 0.3, 652, 840),
                ])])


def scroll_view(y):
    item = node("Item1", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                          "anchoredPosition": [0, -12], "sizeDelta": [-24, 68]},
                [{"type": "Image", "sprite": "Dev/Sprites/button", "imageType": "Sliced",
                  "color": WHITE}],
                [node("Label", stretch(), [text("Item", LATO, 36, INK, "MiddleCenter")])])
    content = node("Content", {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                               "sizeDelta": [0, 80]}, children=[item])
    return node("ScrollView", top_left(0, y, BODY_WIDTH, 250), [
        {"type": "Image", "sprite": "Dev/Sprites/panel", "imageType": "Sliced",
         "color": PAPER},
        {"type": "RectMask2D"},
        {"type": "ScrollRect", "content": "Canvas/ColumnB/CardB/Body/ScrollView/Content",
         "horizontal": False, "vertical": True}], [content])


def slider(y):
    base = "Canvas/ColumnB/CardB/Body/Slider"
    return node("Slider", top_left(0, y, 640, 80), [
        {"type": "Slider", "fillRect": base + "/FillArea/Fill",
         "handleRect": base + "/HandleArea/Handle", "targetGraphic": base + "/HandleArea/Handle",
         "value": 0.4}], [
        node("Background", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [0, 24]},
             [{"type": "Image", "sprite": "Dev/Sprites/panel", "imageType": "Sliced",
               "pixelsPerUnitMultiplier": 2, "color": "#DDD6C4"}]),
        node("FillArea", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [0, 24]},
             children=[node("Fill", {"anchorMin": [0, 0], "anchorMax": [0.4, 1],
                                     "sizeDelta": [0, 0]},
                            [{"type": "Image", "sprite": "Dev/Sprites/panel",
                              "imageType": "Sliced", "pixelsPerUnitMultiplier": 2,
                              "color": MOSS, "raycastTarget": False}])]),
        node("HandleArea", stretch(), children=[
            node("Handle", {"anchorMin": [0.4, 0], "anchorMax": [0.4, 1], "sizeDelta": [80, 0]},
                 [{"type": "Image", "sprite": "Dev/Sprites/knob", "color": WHITE}])]),
    ])


def input_field(y):
    base = "Canvas/ColumnB/CardB/Body/NameField"
    return node("NameField", top_left(0, y, 560, 100), [
        {"type": "Image", "sprite": "Dev/Sprites/button", "imageType": "Sliced",
         "color": PAPER},
        {"type": "InputField", "textComponent": base + "/Text", "placeholder": base + "/Placeholder",
         "characterLimit": 24,
         "onSubmit": [{"target": "Canvas", "component": "ShowcaseController",
                       "operation": "Greet"}]}], [
        node("Placeholder", stretch(28), [text("Type a name...", LATO, 40, MUTED)]),
        node("Text", stretch(28), [text("", LATO, 40, INK)]),
    ])


def fitter_frame_prefab():
    """Dev/Prefabs/FitterFrame: a framed photo under a caption, placed twice in the scene."""
    return node("FitterFrame", top_left(0, 0, 460, 200), [
        {"type": "Image", "sprite": "Dev/Sprites/panel", "imageType": "Sliced", "color": INK},
        {"type": "RectMask2D"}], [
        node("Photo", {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
             [{"type": "Image", "sprite": "Dev/Sprites/photo"},
              {"type": "AspectRatioFitter", "aspectMode": "FitInParent", "aspectRatio": 1.5}]),
        node("Caption", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                         "sizeDelta": [0, 50]},
             [{"type": "Image", "color": "#2E3B33B0", "raycastTarget": False}],
             [node("Label", stretch(), [text("Caption", LATO_BOLD, 30, WHITE, "MiddleCenter")])]),
    ])


def fitter_frame(name, x, y, mode, caption):
    return {"instance": "Dev/Prefabs/FitterFrame", "name": name,
            "rect": {"anchoredPosition": [x, -y]},
            "overrides": {"Photo": {"AspectRatioFitter": {"aspectMode": mode}},
                          "Caption/Label": {"Text": {"text": caption}}}}


def column_b():
    return node("ColumnB", {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "sizeDelta": [0, 0]},
                children=[card("CardB", [
                    heading("ScrollHeading", "Scroll view", 0),
                    scroll_view(50),
                    heading("SliderHeading", "Slider", 334),
                    slider(378),
                    label("SliderLabel", "Volume 40%", 680, 392, 272, 52, LATO, 40, INK,
                          "MiddleRight"),
                    heading("InputHeading", "Text input", 484),
                    input_field(534),
                    label("GreetingLabel", "Type a name, then Return", 592, 534, 360, 100,
                          LATO, 34, SAGE, "MiddleRight"),
                    heading("FitterHeading", "Aspect-ratio fitter", 676),
                    fitter_frame("FitFrame", 0, 726, "FitInParent", "Fit in parent"),
                    fitter_frame("EnvelopeFrame", 492, 726, "EnvelopeParent", "Envelope parent"),
                ])])


def scene():
    canvas = node("Canvas", None, [
        {"type": "ShowcaseController",
         "scaler": "Canvas", "columnA": "Canvas/ColumnA", "columnB": "Canvas/ColumnB",
         "bodyA": "Canvas/ColumnA/CardA/Body", "bodyB": "Canvas/ColumnB/CardB/Body",
         "clickLabel": "Canvas/ColumnA/CardA/Body/ClickLabel",
         "taskLabel": "Canvas/ColumnA/CardA/Body/TaskLabel",
         "orientationLabel": "Canvas/ColumnA/CardA/Body/Orientation",
         "slider": "Canvas/ColumnB/CardB/Body/Slider",
         "sliderLabel": "Canvas/ColumnB/CardB/Body/SliderLabel",
         "nameField": "Canvas/ColumnB/CardB/Body/NameField",
         "greetingLabel": "Canvas/ColumnB/CardB/Body/GreetingLabel",
         "listItem": "Canvas/ColumnB/CardB/Body/ScrollView/Content/Item1",
         "listCount": 30, "taskSeconds": 2},
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1080, 1920], "screenMatchMode": "MatchWidthOrHeight",
         "matchWidthOrHeight": 0}],
        [node("Background", stretch(), [{"type": "Image", "color": PAPER,
                                          "raycastTarget": False}]),
         column_a(), column_b()])
    return {"nodes": [canvas]}


if __name__ == "__main__":
    write("Showcase.json", scene())
    write("../Prefabs/FitterFrame.json", fitter_frame_prefab())
