#pragma once
// Folding of operators over constant operands: the operator node becomes a constant node (no
// children) holding the result; its type stays the one the operator's table gave. Answers
// whether the node was folded; operands the rules leave alone (a string "+", a division by a
// constant 0) keep the node as it is.
struct SyntaxNode;

bool IsConstantNode(const SyntaxNode* node);
bool FoldUnaryConstant(SyntaxNode* node);
bool FoldBinaryConstant(SyntaxNode* node);
