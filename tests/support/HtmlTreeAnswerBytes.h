#pragma once

#include <gumbo.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/html/HtmlTreeFormat.h"

// HtmlReader's answers (platform/html/HtmlTreeFormat.h) built byte by byte, without gtest: the
// decoder's tests and the seeds of its fuzz target are made of them.

// An HTML element node at `depth`, claiming `attributes` attributes; their bytes follow it.
std::string ElementNodeBytes(std::uint16_t depth, GumboTag tag, std::string_view name, std::uint32_t attributes = 0);
std::string AttributeBytes(std::string_view name = {}, std::string_view value = {});
// A node of one of the text kinds at `depth`.
std::string TextNodeBytes(std::uint16_t depth, std::string_view text = {},
                          platform::htmltree::NodeKind kind = platform::htmltree::NodeKind::Text);
// The magic, the nodes, and the end that says there are `count` of them.
std::string AnswerBytes(std::string_view nodes, std::uint32_t count);
