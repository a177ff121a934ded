#!/usr/bin/env python3
"""Writes Game.json, the game scene: run it in this folder after a change.

CanvasMain holds the controller (Game), the layout adapter (ScreenGame) and the two picture
halves with the divider between them, under a bar at the top (level, differences found, stars,
pause) and a bar at the bottom (lives, the level clock, a place for the hint button). The bars
hang down from their upper edge (pivot at the top centre): the tap judging tests them that way.
Modals holds the panels (game over, win, pause, achievement, all achievements), each a dimmed
backdrop with its card "CanvasBg", which ScreenModal places for the orientation.

Canvas units: CanvasMain is 1440 x 2960 in portrait and 2960 x 1440 in landscape (ScreenGame
switches); Modals keeps 1440 x 2960 matched half way, which gives a card of about 1340-1400
by 1480-1550 units in both orientations, so the cards' contents are laid out for 1340 x 1480.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import image, node, sheet, stretch, write  # noqa: E402

INK = "#2E3B33"
MOSS = "#4A7C59"
MOSS_DARK = "#35593F"
SAGE = "#6B8F71"
SAND = "#E0B457"
CORAL = "#E06B5A"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
FRAME = "#1E2A23"
BAR = "#16201ACC"
DIM = "#0E1511B8"
WHITE = "#FFFFFF"

LATO = "Fonts/Lato-Regular"
LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"
QUICK = "Fonts/Quicksand-Medium"

PHOTO_ASPECT = 1.5  # every level's photograph is 1200 x 800
BAR_HEIGHT = 180
CARD_W, CARD_H = 1340, 1480

GAME = "CanvasMain"


def at(ax, ay, x, y, w, h, pivot=None):
    """A rect anchored at one point of the parent (fractions), placed by its pivot."""
    return {"anchorMin": [ax, ay], "anchorMax": [ax, ay], "pivot": pivot or [ax, ay],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def band(ymin, ymax):
    """A horizontal band of the parent, the full width."""
    return {"anchorMin": [0, ymin], "anchorMax": [1, ymax], "offsetMin": [0, 0],
            "offsetMax": [0, 0]}


def text(value, font=LATO, size=64, colour=INK, align="MiddleCenter"):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": colour,
            "alignment": align, "horizontalOverflow": "Overflow", "raycastTarget": False}


def label(name, value, rect, font=LATO, size=64, colour=INK, align="MiddleCenter"):
    return node(name, rect, [text(value, font, size, colour, align)])


def binding(operation, target=GAME, component="Game"):
    return {"target": target, "component": component, "operation": operation}


def button(name, rect, operation, caption=None, colour=MOSS, sprite=sheet("ui", "button"),
           icon=None, children=None, ink=WHITE, size=60):
    comps = [image(colour, sprite, sliced=True, raycast=True),
             {"type": "Button",
              "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                         "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                         "fadeDuration": 0.08},
              "onClick": [binding(operation)] if operation else []}]
    kids = []
    if icon:
        kids.append(node("Icon", stretch(28), [image(WHITE, icon, preserve=True)]))
    if caption:
        kids.append(label("Label", caption, stretch(), QUICK_BOLD, size, ink))
    return node(name, rect, comps, kids + (children or []))


def bars():
    top = node("CanvasGuiTop",
               {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                "anchoredPosition": [0, 0], "sizeDelta": [0, BAR_HEIGHT]},
               [image(BAR, raycast=True)],
               [node("Level", at(0, 0.5, 40, 0, 300, 140, [0, 0.5]),
                     [image(MOSS, sheet("ui", "pill"), sliced=True)],
                     # The number first: the game shows it in the first label below "Level".
                     [label("Value", "1", at(1, 0.5, -36, 0, 120, 100, [1, 0.5]), QUICK_BOLD,
                            72, WHITE, "MiddleRight"),
                      label("Caption", "LEVEL", at(0, 0.5, 36, 0, 130, 100, [0, 0.5]),
                            LATO_BOLD, 36, "#FFFFFFB0", "MiddleLeft")]),
                node("DiffText", at(0.5, 0.5, 0, 0, 360, 140),
                     [image(CARD, sheet("ui", "pill"), sliced=True)],
                     [label("Value", "0/5", stretch(), QUICK_BOLD, 80, INK)]),
                node("Star", at(1, 0.5, -220, 0, 230, 140, [1, 0.5]),
                     [image("#00000000")],
                     [node("Icon", at(0, 0.5, 0, 0, 120, 120, [0, 0.5]),
                           [image(WHITE, sheet("icons", "star"), preserve=True)]),
                      label("Value", "3", at(1, 0.5, 0, 0, 100, 120, [1, 0.5]), QUICK_BOLD, 80,
                            WHITE, "MiddleRight")]),
                button("ButtonPause", at(1, 0.5, -40, 0, 140, 140, [1, 0.5]), "Pause",
                       colour=SAND, icon=sheet("icons", "pause"))])
    bottom = node("CanvasGuiBot",
                  {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 1],
                   "anchoredPosition": [0, BAR_HEIGHT], "sizeDelta": [0, BAR_HEIGHT]},
                  [image(BAR, raycast=True)],
                  [node("life", at(0, 0.5, 40, 0, 230, 140, [0, 0.5]),
                        [image("#00000000")],
                        [node("Icon", at(0, 0.5, 0, 0, 120, 120, [0, 0.5]),
                              [image(WHITE, sheet("icons", "heart"), preserve=True)]),
                         label("Value", "2", at(1, 0.5, 0, 0, 100, 120, [1, 0.5]), QUICK_BOLD, 80,
                               WHITE, "MiddleRight")]),
                   node("Time", at(0.5, 0.5, 0, 0, 10, 10), [{"type": "Timer"}]),
                   hint_button()])
    return top, bottom


def hint_button():
    """The hint button with its count ("7/7") and, along its lower edge, the refill bar that
    fills over one refill period while a used hint comes back."""
    return node("ButtonHint", at(1, 0.5, -40, 10, 300, 140, [1, 0.5]), [
        image(SAND, sheet("ui", "button"), sliced=True, raycast=True),
        {"type": "Button",
         "colors": {"normalColor": WHITE, "highlightedColor": "#F4F4F4",
                    "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
                    "fadeDuration": 0.08},
         "onClick": [binding("UseHint", "HintControl", "HintControl")]},
        {"type": "Hint", "levelText": "./Count"}], [
        node("Icon", at(0, 0.5, 20, 0, 100, 100, [0, 0.5]),
             [image(WHITE, sheet("hint", "bulb"), preserve=True)]),
        label("Count", "7/7", at(1, 0.5, -24, 0, 160, 120, [1, 0.5]), QUICK_BOLD, 64, INK,
              "MiddleRight"),
        node("HintBar", {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 1],
                         "anchoredPosition": [0, -8], "sizeDelta": [-40, 16]},
             [image("#00000066", sheet("ui", "pill"), sliced=True),
              {"type": "CanvasGroup", "alpha": 0}, {"type": "HintBar"}],
             [node("HintBarInner", {"anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0, 0.5],
                                    "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                   [image(SAND, sheet("ui", "pill"), sliced=True)])]),
    ])


def half(name, picture):
    return node(name, {"anchorMin": [0, 0.5], "anchorMax": [1, 1], "pivot": [0.5, 1],
                       "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                # No backdrop or clipping of its own: a wrong mark near the middle of the
                # screen then shows whole, over the divider and the other half's margin.
                [],
                [node(picture, stretch(),
                      [image(WHITE, raycast=True),
                       {"type": "AspectRatioFitter", "aspectMode": "FitInParent",
                        "aspectRatio": PHOTO_ASPECT},
                       # After the fitter: carries the picture with the zoom.
                       {"type": "ZoomFollow"}])])


def canvas_main():
    top, bottom = bars()
    return node(GAME, None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "MatchWidthOrHeight",
         "matchWidthOrHeight": 0.5},
        {"type": "ScreenGame", "canvasMain": GAME, "canvasA": GAME + "/Pictures/CanvasA",
         "canvasB": GAME + "/Pictures/CanvasB", "imageSplit": GAME + "/Pictures/ImageSplit"},
        # Before the controller: takes the zoom and pan gestures, passes the taps on.
        {"type": "PictureZoom"},
        {"type": "Game"},
    ], [
        node("Background", stretch(), [image(FRAME, raycast=True)]),
        # The halves share the screen between the bars, so no bar covers a picture.
        node("Pictures", {"anchorMin": [0, 0], "anchorMax": [1, 1],
                          "offsetMin": [0, BAR_HEIGHT], "offsetMax": [0, -BAR_HEIGHT]}, [], [
            # The divider first, under the pictures and their marks.
            node("ImageSplit", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5],
                                "anchoredPosition": [0, 0], "sizeDelta": [0, 12]},
                 [image(CARD)]),
            half("CanvasA", "A"),
            half("CanvasB", "B"),
        ]),
        top,
        bottom,
    ])


# ---- Panels

def card(children, colour=CARD):
    # ScreenModal sets the anchors; the offsets leave a margin inside the band.
    return node("CanvasBg", {"anchorMin": [0, 0.2568], "anchorMax": [1, 0.7438],
                             "offsetMin": [40, 40], "offsetMax": [-40, -40]},
                [image(colour, sheet("ui", "card"), sliced=True, raycast=True)], children)


def panel(name, children, extra=None, backdrop=DIM):
    comps = [image(backdrop, raycast=True)] + (extra or [])
    return node(name, stretch(), comps, [card(children)], active=False)


def title(value, colour=MOSS_DARK):
    return node("CanvasTop", band(0.78, 1),
                [], [label("TextTop", value, stretch(), QUICK_BOLD, 110, colour)])


def game_over_panel():
    return panel("CanvasGameOver", [
        title("Out of stars", CORAL),
        node("CanvasMid", band(0.3, 0.78), [], [
            node("Badge", at(0.5, 1, 0, -20, 300, 300, [0.5, 1]),
                 [image(WHITE, sheet("icons", "broken"), preserve=True)]),
            label("TextInfo", "Take a breath and try again.", at(0.5, 0, 0, 60, 1200, 100,
                                                                 [0.5, 0]), LATO, 56, INK),
        ]),
        node("CanvasBot", band(0, 0.3), [], [
            button("Reload", at(0.5, 0.5, -30, 0, 520, 170, [1, 0.5]), "Restart", "Try again",
                   MOSS),
            button("LevelsMap", at(0.5, 0.5, 30, 0, 520, 170, [0, 0.5]), "ClickLevelsMap",
                   "Levels", SAGE),
        ]),
    ])


def win_panel():
    return panel("CanvasWin", [
        title("Well spotted!"),
        node("CanvasMid", band(0.3, 0.5), [], [
            button("NextIcon", at(0.5, 0.5, 0, 0, 700, 170), "NextLevel", "Next level", SAND,
                   ink=INK),
        ]),
        node("CanvasBot", band(0.5, 0.78), [], [
            node("Stars", at(0.5, 0.5, 0, 0, 900, 300), [image(WHITE, preserve=True)]),
        ]),
        node("CanvasFoot", band(0, 0.3), [], [
            button("Reload", at(0.5, 0.5, -30, 0, 520, 170, [1, 0.5]), "Restart", "Play again",
                   MOSS),
            button("LevelsMap", at(0.5, 0.5, 30, 0, 520, 170, [0, 0.5]), "ClickLevelsMap",
                   "Levels", SAGE),
        ]),
    ])


def switch(name, operation, icon):
    return button(name, at(0.5, 0.5, 0, 0, 200, 200), operation, colour=MOSS, icon=icon,
                  children=[node("ImageDisabled", stretch(28),
                                 [image(WHITE, sheet("icons", "disabled"), preserve=True)],
                                 active=False)])


def credit_row(name, caption, y):
    return [label("Text" + name, caption, at(0, 1, 80, y, 380, 80, [0, 1]), LATO_BOLD, 46,
                  SAGE, "MiddleLeft"),
            label("Text" + name + "Val", "-", at(0, 1, 460, y, 820, 80, [0, 1]), LATO, 46, INK,
                  "MiddleLeft")]


def pause_panel():
    mid_switches = [switch("MusicIcon", "ClickMusic", sheet("icons", "music")),
                    switch("SoundIcon", "ClickSfx", sheet("icons", "sound"))]
    mid_switches[0]["rect"]["anchoredPosition"] = [-130, 0]
    mid_switches[1]["rect"]["anchoredPosition"] = [130, 0]
    return panel("CanvasPaused", [
        title("Paused"),
        node("CanvasMid", band(0.62, 0.78), [], mid_switches),
        node("Canvas", band(0.36, 0.62), [],
             credit_row("Author", "Photo", -20) + credit_row("License", "Licence", -120)
             + credit_row("Site", "Source", -220)),
        node("CanvasBot", band(0, 0.36), [], [
            button("Resume", at(0.5, 1, 0, -10, 1100, 160, [0.5, 1]), "Pause", "Resume", SAND,
                   ink=INK),
            button("Reload", at(0.5, 0, -30, 50, 520, 160, [1, 0]), "Restart", "Restart", MOSS),
            button("LevelsMap", at(0.5, 0, 30, 50, 520, 160, [0, 0]), "ClickLevelsMap", "Levels",
                   SAGE),
        ]),
    ], extra=[{"type": "Panel", "onBack": [binding("Pause")]}])


def achievement_panel():
    return panel("CanvasAchievement", [
        node("CanvasTop", band(0.72, 1), [], [
            label("Caption", "ACHIEVEMENT", at(0.5, 1, 0, -50, 1200, 70, [0.5, 1]), LATO_BOLD,
                  46, SAGE),
            label("TextTop", "", at(0.5, 0, 0, 0, 1240, 150, [0.5, 0]), QUICK_BOLD, 96,
                  MOSS_DARK)]),
        node("CanvasMid", band(0.3, 0.72), [], [
            node("Image", at(0.5, 0.5, 0, 0, 480, 480), [image(WHITE, preserve=True)])]),
        node("CanvasBot", band(0, 0.3), [], [
            button("Close", at(0.5, 0.5, 0, 0, 600, 170), "CloseAchievement", "Great!", SAND,
                   ink=INK)]),
    ])


def achievement_all_panel():
    return panel("CanvasAchievementAll", [
        title("Every level won!"),
        node("CanvasMid", band(0.3, 0.78), [], [
            node("Image", at(0.5, 1, 0, -20, 420, 420, [0.5, 1]),
                 [image(WHITE, "Sprites/achievement", preserve=True)]),
            label("TextInfo", "Three stars on all levels, story and hard.",
                  at(0.5, 0, 0, 20, 1240, 100, [0.5, 0]), LATO, 52, INK)]),
        node("CanvasBot", band(0, 0.3), [], [
            button("Close", at(0.5, 0.5, 0, 0, 600, 170), "CloseAchievementAll", "Hooray!",
                   SAND, ink=INK)]),
    ])


def modals():
    return node("Modals", None, [
        {"type": "Canvas", "sortingOrder": 10},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "MatchWidthOrHeight",
         "matchWidthOrHeight": 0.5},
        {"type": "ScreenModal"},
        {"type": "Modal", "canvasGameOver": "Modals/CanvasGameOver", "canvasWin": "Modals/CanvasWin",
         "canvasPaused": "Modals/CanvasPaused", "achievement": "Modals/CanvasAchievement",
         "achievementAll": "Modals/CanvasAchievementAll"},
    ], [game_over_panel(), win_panel(), pause_panel(), achievement_panel(),
        achievement_all_panel()])


def scene():
    return {"nodes": [
        canvas_main(),
        modals(),
        node("Sound", None, [{"type": "Sound"}]),
        node("HintControl", None, [{"type": "HintControl"}]),
        # Kept across scene changes: the track plays on; the next scene's copy removes itself.
        node("Music", None, [{"type": "DontDestroyObj"},
                             {"type": "Music", "clip": "Sounds/music", "loop": True}]),
    ]}


if __name__ == "__main__":
    write("Game.json", scene())
