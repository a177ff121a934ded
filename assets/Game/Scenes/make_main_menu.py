#!/usr/bin/env python3
"""Writes MainMenu.json, the main menu scene: run it in this folder after a change.

CanvasMain holds the background and CanvasBox, the menu's column (MainMenuEvents anchors it to
the middle of the screen's long side): the title, the story and hard play buttons (the hard
one with its "Locked" badge), the sign-in area and the privacy-policy link. CanvasHelp is the
panel shown for five seconds when the locked hard mode is tapped. Modals holds the profile
panel and the sign-in panel (player name, password shown as stars, sign in or create an
account, cancel), which SignInPanel on "Modals/SignIn" opens when the game service asks for
them. The controller sits on "MainMenu".

Canvas units: 1440 x 2960 in portrait and 2960 x 1440 in landscape (the controller switches),
so the box is about 1440 x 1500 units either way.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from scene_json import image, node, sheet, stretch, write  # noqa: E402

INK = "#2E3B33"
MOSS = "#4A7C59"
SAGE = "#6B8F71"
SAND = "#E0B457"
CORAL = "#D9684F"
CARD = "#FBF8F0"
PAPER = "#E3EADF"
GREY = "#9AA59C"
DIM = "#0E1511B8"
WHITE = "#FFFFFF"

LATO = "Fonts/Lato-Regular"
LATO_BOLD = "Fonts/Lato-Bold"
QUICK_BOLD = "Fonts/Quicksand-Bold"
MENU = "MainMenu"


def at(ax, ay, x, y, w, h, pivot=None):
    return {"anchorMin": [ax, ay], "anchorMax": [ax, ay], "pivot": pivot or [0.5, 0.5],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def text(value, font=LATO_BOLD, size=64, colour=INK, align="MiddleCenter"):
    return {"type": "Text", "text": value, "font": font, "fontSize": size, "color": colour,
            "alignment": align, "horizontalOverflow": "Overflow", "raycastTarget": False}


def label(name, value, rect, font=LATO_BOLD, size=64, colour=INK, align="MiddleCenter"):
    return node(name, rect, [text(value, font, size, colour, align)])


BUTTON_W, BUTTON_H, BUTTON_GAP, ROW_GAP = 470, 120, 40, 30
ROWS_H = 3 * BUTTON_H + 2 * ROW_GAP  # the profile card's three rows of buttons
HEAD_H, GAP = 380, 50  # its picture, name and stars, and the room between them and the rows


def wrapped_line(name, value, rect, font=LATO_BOLD, size=64, colour=INK):
    """A one-line label that shrinks to fit (a player's name can be long)."""
    c = text(value, font, size, colour)
    c.update({"horizontalOverflow": "Wrap", "resizeTextForBestFit": True,
              "resizeTextMinSize": int(size * 0.5), "resizeTextMaxSize": size})
    return node(name, rect, [c])


def wrapped(name, value, rect, font=LATO_BOLD, size=52, colour=INK):
    """A label that wraps and shrinks to fit (error texts can be long)."""
    c = text(value, font, size, colour)
    c.update({"horizontalOverflow": "Wrap", "resizeTextForBestFit": True,
              "resizeTextMinSize": int(size * 0.6), "resizeTextMaxSize": size})
    return node(name, rect, [c])


def button(name, rect, operation, caption, colour=MOSS, ink=WHITE, size=80, colors=None,
           children=None, target=MENU, component="MainMenuEvents", icon=None):
    block = {"normalColor": WHITE, "highlightedColor": "#F4F4F4", "pressedColor": "#C8C8C8",
             "disabledColor": "#C8C8C880", "fadeDuration": 0.08}
    block.update(colors or {})
    caption_rect = stretch()
    icons = []
    if icon:
        # The icon left of the caption, both centred together.
        h = rect["sizeDelta"][1]
        caption_rect = {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [h * 0.55, 0],
                        "offsetMax": [0, 0]}
        icons = [node("Icon", {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
                               "anchoredPosition": [h * 0.35, 0],
                               "sizeDelta": [h * 0.5, h * 0.5]},
                      [image(ink, sheet("icons", icon), preserve=True)])]
    return node(name, rect, [
        image(colour, sheet("ui", "button"), sliced=True, raycast=True),
        {"type": "Button", "colors": block,
         "onClick": [{"target": target, "component": component, "operation": operation}]}],
        icons + [label("Label", caption, caption_rect, QUICK_BOLD, size, ink)] + (children or []))


def box():
    # The hard button's locked look: greyed by its tint until the stars are there.
    hard = button("ButtonPlayHard", at(0.5, 1, 0, -780, 900, 210), "OpenLevelsMapHard",
                  "Hard mode", colour=CORAL,
                  colors={"normalColor": "#B4BAB6FF", "highlightedColor": "#B4BAB6FF",
                          "selectedColor": "#B4BAB6FF"},
                  children=[node("Locked", at(1, 0.5, -70, 0, 96, 112),
                                 [image(WHITE, sheet("level", "lock"), preserve=True)])])
    sign_in = node("SignIn", at(0.5, 0, 0, 340, 1100, 300), children=[
        wrapped("googlePlayText", "", at(0.5, 1, 0, -55, 1100, 110), LATO_BOLD, 52, SAGE),
        button("googlePlayButton", at(0.5, 0, 0, 40, 560, 150), "SingIn", "Sign in", SAND,
               INK, 64, icon="signin"),
        node("profileButton", at(0.5, 0, 0, 40, 150, 150),
             [image(SAGE, sheet("level", "badge"), raycast=True),
              {"type": "Button", "onClick": [{"target": MENU, "component": "MainMenuEvents",
                                              "operation": "OpenProfileModal"}]}],
             [node("SpriteMask", stretch(22), children=[
                 node("SpriteFace", stretch(), [image(WHITE, sheet("icons", "player"),
                                                      preserve=True)])])],
             active=False),
    ])
    return node("CanvasBox", {"anchorMin": [0, 0.2568], "anchorMax": [1, 0.7438],
                              "offsetMin": [0, 0], "offsetMax": [0, 0]}, children=[
        label("Title", "Quillmoss", at(0.5, 1, 0, -150, 1300, 200), QUICK_BOLD, 170, INK),
        label("Tagline", "Spot the differences", at(0.5, 1, 0, -310, 1300, 90), LATO, 64, SAGE),
        button("ButtonPlay", at(0.5, 1, 0, -540, 900, 210), "OpenLevelsMap", "Play"),
        hard,
        sign_in,
        node("Privacy", at(0.5, 0, 0, 90, 600, 80),
             [image("#00000000", raycast=True),
              {"type": "Button", "onClick": [{"target": MENU, "component": "MainMenuEvents",
                                              "operation": "OpenPrivacyPolicy"}]}],
             [label("Label", "Privacy policy", stretch(), LATO, 44, GREY)]),
    ])


def background():
    return node("Background", stretch(), [image(PAPER)], [
        node("GlowTop", {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                         "anchoredPosition": [-80, -60], "sizeDelta": [960, 960]},
             [image("#4A7C5921", "Game/Sprites/UI/disc")]),
        node("GlowBottom", {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
                            "anchoredPosition": [60, 80], "sizeDelta": [1140, 1140]},
             [image("#C9A66B26", "Game/Sprites/UI/disc")]),
    ])


def help_panel():
    return node("CanvasHelp", stretch(), [image(DIM)], [
        node("Card", at(0.5, 0.5, 0, 0, 1200, 520), [image(CARD, sheet("ui", "card"),
                                                           sliced=True)], [
            node("Lock", at(0.5, 1, 0, -70, 110, 130, [0.5, 1]),
                 [image(WHITE, sheet("level", "lock"), preserve=True)]),
            label("Text", "Collect 120 stars", at(0.5, 0.5, 0, -40, 1100, 100), QUICK_BOLD, 76),
            label("Text2", "to open the hard mode", at(0.5, 0.5, 0, -140, 1100, 80), LATO, 56,
                  SAGE),
        ]),
    ], active=False)


def profile_panel():
    """The profile panel: a dimmed screen and the card "CanvasBg", which ScreenModal places for
    the orientation (a centred column of about half the width in landscape, a band of about half
    the height in portrait). Everything on the card is placed from its middle and edges, so it
    follows the card. Laid out for the smallest card the canvas gives (about
    1160 x 1790 units on a 4:3 tablet on its side, 2060 x 1000 in a square window)."""
    # One column centred on the card: the header (picture, name, stars: 380 units), a gap,
    # then three rows of buttons (420 units), 850 units in all, which the shortest card (a
    # square window) still holds. Taller cards keep the room above and below it.
    bottom = -(HEAD_H + GAP + ROWS_H) / 2
    head = bottom + ROWS_H + GAP + HEAD_H  # the header's top

    def pair(name, x, row, operation, caption, colour, ink, icon=None):
        # Left (x < 0) or right of the middle, in row 0 (the lowest) to 2.
        y = bottom + row * (BUTTON_H + ROW_GAP) + BUTTON_H / 2
        return button(name, at(0.5, 0.5, x * (BUTTON_W + BUTTON_GAP) / 2, y, BUTTON_W,
                               BUTTON_H), operation, caption, colour, ink, 56, icon=icon)
    mid = node("CanvasMid", stretch(30), children=[
        node("ImagePlayer", at(0.5, 0.5, 0, head, 180, 180, [0.5, 1]), children=[
            node("ProfileButton", stretch(), [image(SAGE, sheet("level", "badge"))], [
                # The picture sits square inside the round badge.
                node("SpriteMask", stretch(26), children=[
                    node("SpriteFace", stretch(), [image(WHITE, sheet("icons", "player"),
                                                         preserve=True)])])])]),
        wrapped_line("TextPlayerName", "", {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5],
                                            "pivot": [0.5, 1], "anchoredPosition": [0, head - 200],
                                            "sizeDelta": [-80, 90]}, QUICK_BOLD, 68),
        # The star and the count side by side around the middle.
        node("StarsTotal", at(0.5, 0.5, 0, head - 290, 420, 90, [0.5, 1]), children=[
            node("Star", at(0.5, 0.5, -56, 0, 84, 84), [image(WHITE, sheet("icons", "star"),
                                                              preserve=True)]),
            label("StarsLocalSave", "0", at(0.5, 0.5, 0, 0, 200, 90, [0, 0.5]), QUICK_BOLD, 72,
                  align="MiddleLeft")]),
        pair("ButtonSave", -1, 2, "SaveClick", "Save", MOSS, WHITE),
        pair("ButtonLoad", 1, 2, "LoadClick", "Load", MOSS, WHITE),
        pair("ButtonReset", -1, 1, "ResetGameSave", "Reset", SAND, INK),
        pair("ButtonSignOut", 1, 1, "SingOut", "Sign out", SAND, INK, icon="signout"),
        button("ButtonClose", at(0.5, 0.5, 0, bottom + BUTTON_H / 2, BUTTON_W, BUTTON_H),
               "CloseProfile", "Close", SAGE, size=56),
    ])
    # ScreenModal sets the anchors; the offsets leave a margin inside the band.
    return node("CanvasProfile", stretch(), [image(DIM, raycast=True)], [
        node("CanvasBg", {"anchorMin": [0, 0.2568], "anchorMax": [1, 0.7438],
                          "offsetMin": [40, 40], "offsetMax": [-40, -40]},
             [image(CARD, sheet("ui", "card"), sliced=True, raycast=True)], [mid])],
        active=False)


SIGN_IN = "Modals/SignIn"


def field(name, placeholder, rect, limit, password=False):
    base = SIGN_IN + "/CanvasSignIn/Card/" + name
    margin = {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [44, 0],
              "offsetMax": [-44, 0]}
    c = {"type": "InputField", "textComponent": base + "/Text",
         "placeholder": base + "/Placeholder", "characterLimit": limit,
         "colors": {"normalColor": WHITE, "highlightedColor": "#F7F7F7",
                    "pressedColor": "#EDEDED", "disabledColor": "#E6E6E6"}}
    if password:
        c["contentType"] = "Password"
        c["onSubmit"] = [{"target": SIGN_IN, "component": "SignInPanel", "operation": "SignIn"}]
    else:
        c["onSubmit"] = [{"target": SIGN_IN, "component": "SignInPanel",
                          "operation": "FocusPassword"}]
    return node(name, rect, [image(PAPER, sheet("ui", "pill"), sliced=True, raycast=True), c],
                [node("Placeholder", margin, [text(placeholder, LATO, 56, GREY, "MiddleLeft")]),
                 node("Text", margin, [text("", LATO_BOLD, 60, INK, "MiddleLeft")])],
                )


def sign_in_panel():
    def panel_button(name, rect, operation, caption, colour, ink, size=60):
        return button(name, rect, operation, caption, colour, ink, size, target=SIGN_IN,
                      component="SignInPanel")
    card = node("Card", at(0.5, 0.5, 0, 0, 1300, 1360), [image(CARD, sheet("ui", "card"),
                                                            sliced=True, raycast=True)], [
        node("Face", at(0.5, 1, 0, -60, 170, 170, [0.5, 1]),
             [image(WHITE, sheet("icons", "player"), preserve=True)]),
        label("Title", "Sign in", at(0.5, 1, 0, -250, 1100, 110, [0.5, 1]), QUICK_BOLD, 96),
        label("Subtitle", "Keep your stars on every device", at(0.5, 1, 0, -360, 1100, 70,
                                                                [0.5, 1]), LATO, 50, SAGE),
        label("NameCaption", "Player name", at(0.5, 1, 0, -460, 1100, 60, [0.5, 1]), LATO_BOLD,
              44, SAGE, "MiddleLeft"),
        field("NameField", "Your player name", at(0.5, 1, 0, -525, 1100, 140, [0.5, 1]), 32),
        label("PasswordCaption", "Password", at(0.5, 1, 0, -695, 1100, 60, [0.5, 1]), LATO_BOLD,
              44, SAGE, "MiddleLeft"),
        field("PasswordField", "At least 8 characters", at(0.5, 1, 0, -760, 1100, 140,
                                                             [0.5, 1]), 256, password=True),
        wrapped("Status", "", at(0.5, 1, 0, -915, 1100, 90, [0.5, 1]), LATO_BOLD, 46, CORAL),
        panel_button("ButtonSignIn", at(0.5, 0, -285, 235, 530, 150), "SignIn", "Sign in", MOSS,
                     WHITE),
        panel_button("ButtonCreate", at(0.5, 0, 285, 235, 530, 150), "CreateAccount",
                     "Create account", SAND, INK, 54),
        node("ButtonCancel", at(0.5, 0, 0, 85, 420, 100), [
            image("#00000000", raycast=True),
            {"type": "Button", "onClick": [{"target": SIGN_IN, "component": "SignInPanel",
                                            "operation": "Cancel"}]}],
             [label("Label", "Cancel", stretch(), LATO_BOLD, 50, GREY)]),
    ])
    panel = node("CanvasSignIn", stretch(), [
        image(DIM, raycast=True),
        {"type": "Panel", "onBack": [{"target": SIGN_IN, "component": "SignInPanel",
                                      "operation": "Cancel"}]}], [card], active=False)
    base = SIGN_IN + "/CanvasSignIn"
    return node("SignIn", stretch(), [
        {"type": "SignInPanel", "panel": base, "nameField": base + "/Card/NameField",
         "passwordField": base + "/Card/PasswordField", "statusText": base + "/Card/Status",
         "buttonSignIn": base + "/Card/ButtonSignIn", "buttonCreate": base + "/Card/ButtonCreate",
         "buttonCancel": base + "/Card/ButtonCancel"}], [panel])


def scene():
    canvas = node("CanvasMain", None, [
        {"type": "Canvas"},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "Expand"}],
        [background(), box(), help_panel()])
    # Scaled like the game's panels (1440 x 2960 matched half way), so ScreenModal's bands give
    # a profile card of a useful size on phones, tablets and desktop windows either way round.
    # The sign-in card keeps its fixed size in the middle: the canvas is at least 1400 units
    # high up to a 2.2:1 landscape screen, and it is 1360. On wider or shorter screens its panel
    # shrinks it to fit (SignInPanel).
    modals = node("Modals", None, [
        {"type": "Canvas", "sortingOrder": 10},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1440, 2960], "screenMatchMode": "MatchWidthOrHeight",
         "matchWidthOrHeight": 0.5},
        {"type": "ScreenModal"},
        {"type": "Modal", "canvasProfile": "Modals/CanvasProfile"}],
        [profile_panel(), sign_in_panel()])
    controller = node(MENU, None, [
        {"type": "MainMenuEvents", "canvasMain": "CanvasMain", "canvasBox": "CanvasMain/CanvasBox",
         "buttonPlay": "CanvasMain/CanvasBox/ButtonPlay",
         "buttonPlayHard": "CanvasMain/CanvasBox/ButtonPlayHard",
         "googlePlayText": "CanvasMain/CanvasBox/SignIn/googlePlayText",
         "googlePlayButton": "CanvasMain/CanvasBox/SignIn/googlePlayButton",
         "profileButton": "CanvasMain/CanvasBox/SignIn/profileButton",
         "canvasHelp": "CanvasMain/CanvasHelp", "_starsToUnlockHard": 120}])
    return {"nodes": [canvas, modals, controller,
                      node("Sound", None, [{"type": "Sound"}]),
                      node("Music", None, [{"type": "DontDestroyObj"},
                                           {"type": "Music", "clip": "Sounds/music",
                                            "loop": True}])]}


if __name__ == "__main__":
    write("MainMenu.json", scene())
