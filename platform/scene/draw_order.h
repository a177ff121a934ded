#pragma once
// Tree traversal for drawing and pointer routing. Draw order is tree order: root canvases by
// Canvas::sortingOrder (active scene first, then kept nodes, for equal orders), and within a
// tree a parent before its children, siblings first to last. Only nodes active in the
// hierarchy are visited, and not the subtrees the frame's layout found wholly outside their
// clipping masks. Run after the frame's layout pass, so the rects' world values are those of
// this frame.
#include <functional>
#include <vector>

namespace qm {

class Node;

class NodeVisitor {
public:
    virtual ~NodeVisitor() = default;
    // Return false to skip the node's subtree (Leave is not called then).
    virtual bool Enter(Node& node) = 0;
    virtual void Leave(Node& node) { (void)node; }
};

std::vector<Node*> RootsInDrawOrder();
void VisitDrawOrder(NodeVisitor& visitor);
// Topmost first (exact reverse of draw order: last child's subtree before its parent).
// Stops when visit returns false.
void VisitReverseDrawOrder(const std::function<bool(Node&)>& visit);

}  // namespace qm
