// Test-side packer of scanner profile blobs: the prefix-code format the unpackers read.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

// Packs text with a code tree built from its byte frequencies: leaves carry their byte value,
// internal nodes 256 upward, the root the highest id. A one-symbol text gets a root whose two
// children are that symbol, so each symbol costs one bit.
inline std::vector<uint8_t> PackSpf(const std::string& text) {
  std::vector<uint64_t> freq(256, 0);
  for (unsigned char c : text) ++freq[c];
  struct Item {
    uint64_t weight;
    int32_t id;
    bool operator>(const Item& o) const { return weight != o.weight ? weight > o.weight : id > o.id; }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  std::vector<std::array<int32_t, 3>> records;
  for (int32_t b = 0; b < 256; ++b)
    if (freq[b]) {
      queue.push({freq[b], b});
      records.push_back({b, -1, 0});
    }
  const uint32_t leaves = static_cast<uint32_t>(records.size());
  std::vector<std::pair<int32_t, int32_t>> children(512, {-1, -1});
  int32_t next = 256;
  if (leaves == 1) {
    int32_t only = queue.top().id;
    children[next] = {only, only};
    records.push_back({next, only, only});
    ++next;
  }
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    children[next] = {a.id, b.id};
    records.push_back({next, a.id, b.id});
    queue.push({a.weight + b.weight, next++});
  }
  const uint32_t root = leaves == 0 ? 255 : static_cast<uint32_t>(next - 1);
  // Codes by walking down from the root.
  std::vector<std::string> codes(256);
  std::vector<std::pair<int32_t, std::string>> stack;
  if (leaves) stack.push_back({static_cast<int32_t>(root), ""});
  while (!stack.empty()) {
    auto [id, code] = stack.back();
    stack.pop_back();
    if (id < 256) {
      codes[id] = code;
      continue;
    }
    stack.push_back({children[id].first, code + "0"});
    if (children[id].second != children[id].first) stack.push_back({children[id].second, code + "1"});
  }
  std::vector<uint8_t> blob = {'!', '@', '#', '$', '%', 0};
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  word(root);
  word(leaves);
  word(static_cast<uint32_t>(text.size()));
  for (const auto& r : records)
    for (int32_t v : r) word(static_cast<uint32_t>(v));
  uint8_t byte = 0;
  int bits = 0;
  for (unsigned char c : text)
    for (char bit : codes[c]) {
      byte = static_cast<uint8_t>(byte << 1 | (bit == '1'));
      if (++bits == 8) {
        blob.push_back(byte);
        byte = 0;
        bits = 0;
      }
    }
  if (bits) blob.push_back(static_cast<uint8_t>(byte << (8 - bits)));
  return blob;
}
