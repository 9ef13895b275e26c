// Tests of the stream over global memory: read, write, seek, size, clones and the block itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Base.h"
#include "platform/Com.h"

namespace {

LARGE_INTEGER Move(LONGLONG n) {
  LARGE_INTEGER v;
  v.QuadPart = n;
  return v;
}

ULARGE_INTEGER Size(ULONGLONG n) {
  ULARGE_INTEGER v;
  v.QuadPart = n;
  return v;
}

ULONGLONG Position(IStream* s) {
  ULARGE_INTEGER p;
  EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_CUR, &p), S_OK);
  return p.QuadPart;
}

std::string ReadAll(IStream* s) {
  EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
  std::string bytes(64, '\0');
  ULONG got = 0;
  EXPECT_EQ(s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got), S_OK);
  bytes.resize(got);
  return bytes;
}

}  // namespace

TEST(HGlobalStreamTest, ReadWriteAndSeek) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG done = 99;
  ASSERT_EQ(s->Write("hello world", 11, &done), S_OK);
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(Position(s), 11u);

  // Reading at the end gives S_OK and no bytes; a short read gives what is there.
  char buffer[32] = {};
  EXPECT_EQ(s->Read(buffer, 4, &done), S_OK);
  EXPECT_EQ(done, 0u);
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(Move(-5), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  EXPECT_EQ(s->Read(buffer, sizeof buffer, &done), S_OK);
  EXPECT_EQ(std::string(buffer, done), "world");

  // Seeking before the start or with an unknown origin fails and keeps the position.
  EXPECT_EQ(s->Seek(Move(-12), STREAM_SEEK_CUR, &pos), STG_E_SEEKERROR);
  EXPECT_EQ(pos.QuadPart, 11u);
  EXPECT_EQ(s->Seek(Move(0), 3, &pos), STG_E_SEEKERROR);
  EXPECT_EQ(pos.QuadPart, 11u);
  EXPECT_EQ(s->Seek(Move(0x100000000LL), STREAM_SEEK_SET, &pos), STG_E_SEEKERROR);

  // Seeking past the end is allowed; a write there fills the gap with zeros.
  ASSERT_EQ(s->Seek(Move(3), STREAM_SEEK_END, nullptr), S_OK);
  EXPECT_EQ(Position(s), 14u);
  ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("hello world\0\0\0!", 15));

  // Overwriting in the middle keeps the size.
  ASSERT_EQ(s->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("J", 1, nullptr), S_OK);
  STATSTG stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 15u);
  EXPECT_EQ(stat.pwcsName, nullptr);

  EXPECT_EQ(s->Read(nullptr, 1, &done), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Write(nullptr, 1, &done), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->LockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Release(), 0u);
}

TEST(HGlobalStreamTest, SetSizeShrinksAndGrowsWithoutMovingThePosition) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ASSERT_EQ(s->Write("abcdefgh", 8, nullptr), S_OK);
  ASSERT_EQ(s->SetSize(Size(3)), S_OK);
  EXPECT_EQ(Position(s), 8u);
  char c = 'x';
  ULONG done = 9;
  EXPECT_EQ(s->Read(&c, 1, &done), S_OK);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(s->SetSize(Size(5)), S_OK);
  EXPECT_EQ(ReadAll(s), std::string("abc\0\0", 5));
  ASSERT_EQ(s->SetSize(Size(0)), S_OK);
  EXPECT_EQ(ReadAll(s), "");
  EXPECT_EQ(s->SetSize(Size(0x100000000ULL)), STG_E_INVALIDFUNCTION);
  s->Release();
}

TEST(HGlobalStreamTest, TheBlockIsTheStreamsMemory) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(block, nullptr);
  std::memcpy(GlobalLock(block), "ABCD", 4);
  GlobalUnlock(block);

  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  EXPECT_EQ(ReadAll(s), "ABCD");  // the stream starts with the block's size and bytes
  ASSERT_EQ(s->Seek(Move(0), STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(s->Write("EFG", 3, nullptr), S_OK);

  HGLOBAL current = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &current), S_OK);
  EXPECT_EQ(GlobalSize(current), 7u);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(current)), 7), "ABCDEFG");
  GlobalUnlock(current);

  // Without delete-on-release the block outlives the stream and belongs to the caller.
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalSize(current), 7u);
  EXPECT_EQ(GlobalFree(current), nullptr);

  EXPECT_EQ(GetHGlobalFromStream(nullptr, &current), E_INVALIDARG);
}

TEST(HGlobalStreamTest, ClonesShareTheBytesButNotThePosition) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);
  ASSERT_EQ(s->Seek(Move(2), STREAM_SEEK_SET, nullptr), S_OK);
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  EXPECT_EQ(Position(clone), 2u);
  ASSERT_EQ(clone->Write("ab", 2, nullptr), S_OK);
  EXPECT_EQ(Position(s), 2u);

  // The original goes first; the block lives on in the clone until it is released too.
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(ReadAll(clone), "01ab456789");

  // CopyTo moves bytes from the current position into another stream.
  IStream* target = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
  ASSERT_EQ(clone->Seek(Move(3), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER read, written;
  ASSERT_EQ(clone->CopyTo(target, Size(100), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 7u);
  EXPECT_EQ(written.QuadPart, 7u);
  EXPECT_EQ(Position(clone), 10u);
  EXPECT_EQ(ReadAll(target), "b456789");

  void* unknown = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_ISequentialStream, &unknown), S_OK);
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(target->QueryInterface(IID_IClassFactory, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  target->Release();
  clone->Release();
}
