#pragma once
// The UI toolkit's frame: what the app calls each frame, in this order.
//
//   Ui::RegisterComponents();          // once, before the first scene loads
//   the platform's events fed to Input (platform/sdl/sdl_input.h does SDL's);
//   Ui::RunFrame(deltaSeconds);        // pointer routing, the engine frame, then key reset
//   Ui::Render(backend, clearColour);  // the draw list of the scene, executed
//   backend.Present();
//
// Tests and the scripted driver use the same calls with Input::Tap / Key / Type instead of
// window events, and the headless or recording back end.
#include "platform/render/backend.h"
#include "platform/render/draw_list.h"

namespace qm::Ui {

// Makes Image, Text, Button, CanvasGroup, RectMask2D, ScrollRect, Slider, InputField,
// AspectRatioFitter and Panel known to scenes by name. Safe to call more than once.
void RegisterComponents();

// Routes the pointer and key input queued since the last frame (event_system.h).
void DispatchInput();
// DispatchInput, Frame::Run(deltaSeconds), Input::EndFrame. When the frame changed what the
// screen shows in a way rects do not (a label's text, a tint, a sprite) since the frame
// before, it asks for a redraw (Frame::RequestRedraw), so a loop that sleeps while nothing
// moves still shows it.
void RunFrame(float deltaSeconds);

// The draw list RunFrame built at the end of the last frame: what the frame loop draws, so
// the list is built once a frame.
const DrawList& FrameDrawList();

// The draw list of every active canvas, in drawing order: root canvases by sorting order,
// each tree parent first, siblings in order. Groups fade what is below them; masks clip it.
void BuildDrawList(DrawList& list);
// BuildDrawList, the back end's Draw, and Frame::MarkDrawn.
void Render(RenderBackend& backend, Color clear);

}  // namespace qm::Ui
