"""What the scene generators (Game/Scenes/make_*.py, Dev/Scenes/make_showcase.py) share: the
node and component shapes of the scene format, and writing a scene the way the game's files are
written (one-space indents)."""
import json

WHITE = "#FFFFFF"


def node(name, rect=None, components=None, children=None, active=True, layer=None):
    n = {"name": name}
    if not active:
        n["active"] = False
    if layer:
        n["layer"] = layer
    if rect:
        n["rect"] = rect
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def at(ax, ay, x, y, w, h, pivot=None):
    """Hung from one anchor point at (x, y), w by h."""
    return {"anchorMin": [ax, ay], "anchorMax": [ax, ay], "pivot": pivot or [0.5, 0.5],
            "anchoredPosition": [x, y], "sizeDelta": [w, h]}


def stretch(margin=0):
    return {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [margin, margin],
            "offsetMax": [-margin, -margin]}


def sheet(name, sprite):
    """A sprite of one of the sheets "Sprites/ui" (cards, buttons) and "Sprites/icons"."""
    return {"path": "Sprites/" + name, "name": sprite}


def image(colour=WHITE, sprite=None, sliced=False, raycast=False, preserve=False):
    c = {"type": "Image", "color": colour, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    if sliced:
        c["imageType"] = "Sliced"
    if preserve:
        c["preserveAspect"] = True
    return c


def write(path, data):
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
