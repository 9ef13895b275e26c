// Test support for the JPEG decoder: pictures, libjpeg-turbo encoding and decoding, slot driver.
#include "JpegTestSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace jpegtest {

// Fills px row by row, width × comps bytes per row, by blending a gradient base, a disc, grid
// lines and noise, so the same arguments always give the same bytes.
Picture MakePicture(int width, int height, int comps, uint32_t seed) {
  Picture p;
  p.width = width;
  p.height = height;
  p.comps = comps;
  p.px.resize(static_cast<size_t>(width) * height * comps);
  // With seed 0 the state starts at 12345 rather than zero; a zero xorshift state would stay zero
  // forever.
  uint32_t rnd = seed * 2654435761u + 12345;
  auto next = [&rnd] {
    rnd ^= rnd << 13;
    rnd ^= rnd >> 17;
    rnd ^= rnd << 5;
    return rnd;
  };
  // The disc centre moves right by seed % 7. Its squared radius is a sixteenth of the squared
  // diagonal plus one: 64 × 48 gives (4096 + 2304) / 16 + 1 = 401, a radius of about 20.
  const int cx = width / 3 + static_cast<int>(seed % 7), cy = height / 2;
  const int radius2 = (width * width + height * height) / 16 + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int base[3];
      // The ternaries guard width or height 1 against division by zero; the first channel ramps
      // 0..255 across a row and the second down the columns.
      base[0] = (x * 255) / (width > 1 ? width - 1 : 1);
      base[1] = (y * 255) / (height > 1 ? height - 1 : 1);
      base[2] = ((x + y + static_cast<int>(seed)) * 7) & 255;
      int dx = x - cx, dy = y - cy;
      bool inDisc = dx * dx + dy * dy < radius2;
      bool line = ((x + static_cast<int>(seed)) % 11 == 0) || (y % 13 == 5);
      for (int c = 0; c < comps; ++c) {
        // The seed rotates which base channel feeds each component: with seed 1, component 0 takes
        // the vertical ramp base[1].
        int v = base[(c + static_cast<int>(seed)) % 3];
        // Inside the disc, values are brightened and their contrast halved: 100 becomes 255 - 50 =
        // 205.
        if (inDisc) v = 255 - v / 2;
        if (line) v = (c == 1) ? 20 : 230;
        // Noise lies in -4..4, and the clamp that follows keeps the result a byte, so 253 + 4
        // stores 255.
        v += static_cast<int>(next() % 9) - 4;
        p.px[(static_cast<size_t>(y) * width + x) * comps + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return p;
}

namespace {

// The libjpeg error manager is the first member, so the pointer held in cinfo->err can be cast
// back to the whole trap in TrapExit.
struct ErrorTrap {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default error exit, which ends the process: it saves the formatted
// message and jumps back to the caller's setjmp, never returning.
void TrapExit(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  trap->mgr.format_message(cinfo, trap->message);
  longjmp(trap->jump, 1);
}

// Drops warning and trace messages so that decoding streams the tests have altered prints nothing.
void QuietMessage(j_common_ptr, int) {}

}  // namespace

// On any libjpeg error, prints the message to stderr and returns an empty Bytes.
Bytes Encode(const Picture& pic, const EncodeOptions& opt) {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = TrapExit;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  // setjmp returns non-zero when TrapExit jumps here; the compress object and any buffer
  // jpeg_mem_dest allocated are then released.
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(mem);
    fprintf(stderr, "libjpeg-turbo encode failed: %s\n", trap.message);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(pic.width);
  cinfo.image_height = static_cast<JDIMENSION>(pic.height);
  cinfo.input_components = pic.comps;
  cinfo.in_color_space = pic.comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults resets sampling, tables and restart settings, so every change below must
  // come after it.
  jpeg_set_defaults(&cinfo);
  // TRUE limits quantisation values to the baseline range 1..255.
  jpeg_set_quality(&cinfo, opt.quality, TRUE);
  // For colour only luminance sampling varies; h0 = 2, v0 = 1 gives 16 × 8 MCUs, and chrominance
  // stays 1 × 1.
  if (pic.comps == 3) {
    cinfo.comp_info[0].h_samp_factor = opt.h0;
    cinfo.comp_info[0].v_samp_factor = opt.v0;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  } else if (opt.grey16Factors) {
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
  }
  cinfo.restart_interval = static_cast<unsigned int>(opt.restartMcus);
  // A scale of 100 keeps the given values as they are; slots 0 and 1 are the tables
  // jpeg_set_defaults assigns to luminance and chrominance.
  if (!opt.lumQuant.empty()) jpeg_add_quant_table(&cinfo, 0, opt.lumQuant.data(), 100, TRUE);
  if (!opt.chromQuant.empty()) jpeg_add_quant_table(&cinfo, 1, opt.chromQuant.data(), 100, TRUE);
  // Overwrites the default luminance AC table in place: bits[0] is unused, bits[1..16] take 16
  // code counts per length, and huffval takes the symbols, zero-padded. sent_table FALSE makes the
  // encoder write the table.
  if (!opt.lumAcCounts.empty()) {
    JHUFF_TBL* t = cinfo.ac_huff_tbl_ptrs[0];
    t->bits[0] = 0;
    for (int i = 0; i < 16; ++i) t->bits[i + 1] = opt.lumAcCounts[i];
    memset(t->huffval, 0, sizeof(t->huffval));
    memcpy(t->huffval, opt.lumAcSymbols.data(), opt.lumAcSymbols.size());
    t->sent_table = FALSE;
  }
  // Must come before jpeg_start_compress, which fixes the scan script.
  if (opt.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(pic.width) * pic.comps;
  // One row per call: next_scanline advances as each row is accepted, and the row pointer is
  // computed from it. The const_cast is needed only because JSAMPROW is a non-const pointer.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pic.px.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer jpeg_mem_dest allocated is copied out and then released with free.
  Bytes out(mem, mem + memSize);
  free(mem);
  return out;
}

namespace {

// JCS_UNKNOWN keeps the stream's own components, grey for one and YCbCr otherwise, so no colour
// conversion happens. On failure, out may be partly filled.
bool Decode(const Bytes& jpeg, Picture* out, J_COLOR_SPACE space, J_DCT_METHOD dct, std::string* error) {
  jpeg_decompress_struct cinfo;
  ErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = TrapExit;
  trap.mgr.emit_message = QuietMessage;
  if (setjmp(trap.jump)) {
    if (error) *error = trap.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (space != JCS_UNKNOWN) cinfo.out_color_space = space;
  else cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  cinfo.dct_method = dct;
  // Without fancy upsampling, chrominance samples are replicated rather than interpolated.
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->comps = cinfo.output_components;
  const size_t stride = static_cast<size_t>(out->width) * out->comps;
  // Zero-filled so any row the decoder never writes reads as 0.
  out->px.assign(stride * out->height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->px.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

// fastIdct selects JDCT_IFAST, otherwise JDCT_ISLOW.
bool ReferenceDecode(const Bytes& jpeg, Picture* out, bool fastIdct, std::string* error) {
  return Decode(jpeg, out, JCS_UNKNOWN, fastIdct ? JDCT_IFAST : JDCT_ISLOW, error);
}

bool ReferenceDecodeRgb(const Bytes& jpeg, Picture* out) { return Decode(jpeg, out, JCS_RGB, JDCT_IFAST, nullptr); }

// Returns the offset of the 0xFF byte itself, or npos. The bound keeps jpeg[i + 1] in range, and
// entropy-coded bytes are searched too.
size_t FindMarker(const Bytes& jpeg, uint8_t code, size_t from) {
  for (size_t i = from; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return std::string::npos;
}

// The length field is big-endian and counts its own two bytes: a 5-byte payload gives 0x00 0x07.
Bytes Segment(uint8_t code, const Bytes& payload) {
  Bytes s(4 + payload.size());
  s[0] = 0xFF;
  s[1] = code;
  s[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
  s[3] = static_cast<uint8_t>(payload.size() + 2);
  std::copy(payload.begin(), payload.end(), s.begin() + 4);
  return s;
}

// Keeps s before at, then insert, then s from at + remove onwards: Splice({A,B,C,D}, 1, 2, {X})
// gives {A,X,D}. A remove of 0 is a pure insertion, and at + remove must not exceed s.size().
Bytes Splice(const Bytes& s, size_t at, size_t remove, const Bytes& insert) {
  Bytes r(s.begin(), s.begin() + static_cast<ptrdiff_t>(at));
  r.insert(r.end(), insert.begin(), insert.end());
  r.insert(r.end(), s.begin() + static_cast<ptrdiff_t>(at + remove), s.end());
  return r;
}

// Collects the header result, output format, all output bytes and flags over the calls; a
// headerResult of IP_FATAL_ERROR means the transform could not be opened.
SlotRun RunSlots(const Bytes& jpeg, size_t chunk, DWORD opt0, DWORD opt1, DWORD outRoom) {
  SlotRun run;
  IP_XFORM_FUNCS& f = ipXformJpegDecode;
  IP_XFORM_HANDLE h = nullptr;
  if (f.openXform(&h) != IP_DONE) {
    run.headerResult = IP_FATAL_ERROR;
    return run;
  }
  IP_IMAGE_FORMAT in{};
  in.iPageNum = -1;
  in.lHorizDPI = in.lVertDPI = kGivenResolution;
  DWORD_OR_PVOID opts[IP_XFORM_OPTIONS] = {};
  opts[0].dword = opt0;
  opts[1].dword = opt1;
  DWORD headerSize = 0;
  f.setDefaultInputTraits(h, &in);
  f.setXformSpec(h, opts);
  f.getHeaderBufSize(h, &headerSize);
  Bytes data = jpeg;  // the transform sees exactly these bytes, so the sanitizers catch over-reads
  DWORD used = 0, next = 0;
  IP_IMAGE_FORMAT inF{}, outF{};
  // The header call sees at most headerSize bytes, or the whole stream if it is shorter.
  size_t first = std::min<size_t>(headerSize, data.size());
  Bytes header(data.begin(), data.begin() + static_cast<ptrdiff_t>(first));
  run.headerResult = f.getActualTraits(h, static_cast<DWORD>(header.size()), header.empty() ? nullptr : header.data(),
                                       &used, &next, &inF, &outF);
  // Any result other than done-and-ready ends the run with no conversion calls made.
  if (run.headerResult != (IP_DONE | IP_READY_FOR_DATA)) {
    f.closeXform(h);
    return run;
  }
  run.format = outF;
  DWORD minIn = 0, minOut = 0;
  f.getActualBufSizes(h, &minIn, &minOut);
  Bytes out(outRoom ? outRoom : minOut);
  // Bytes consumed by the header call are not offered again.
  size_t pos = used;
  bool ready = true;
  // Caps the calls so that a transform that never finishes is reported as hung: 1000 bytes with 64
  // rows gives 64 + 4000 + 1024 = 5088, and a row count that is unknown or not positive counts as
  // 4096.
  const size_t budget = 64 + 4 * data.size() + 16 * static_cast<size_t>(outF.lNumRows > 0 ? outF.lNumRows : 4096);
  for (;;) {
    if (++run.calls > budget) {
      run.hung = true;
      break;
    }
    DWORD avail = 0;
    Bytes piece;
    // A null pointer with zero bytes is offered only once all input is consumed and the transform
    // is ready. While it is not ready, zero bytes go with a non-null pointer.
    bool final = pos >= data.size() && ready;
    if (!final && ready) {
      size_t n = std::min(chunk, data.size() - pos);
      // Each chunk gets its own allocation of exactly n bytes.
      piece.assign(data.begin() + static_cast<ptrdiff_t>(pos), data.begin() + static_cast<ptrdiff_t>(pos + n));
      avail = static_cast<DWORD>(n);
    }
    uint8_t dummy = 0;
    DWORD produced = 0, outPos = 0;
    // Reset so that a call leaving used unwritten does not advance pos.
    used = 0;
    WORD r = f.convert(h, avail, final ? nullptr : (piece.empty() ? &dummy : piece.data()), &used, &next,
                       static_cast<DWORD>(out.size()), out.data(), &produced, &outPos);
    run.lastResult = r;
    if (r & IP_INPUT_ERROR) run.inputError = true;
    if (r & IP_NEW_OUTPUT_PAGE) run.newPage = true;
    run.out.insert(run.out.end(), out.begin(), out.begin() + produced);
    // Only used bytes advance pos; the rest lead the next chunk.
    pos += used;
    if (r & (IP_FATAL_ERROR | IP_DONE)) break;
    // While not ready, no input is offered until a result carries IP_READY_FOR_DATA again.
    ready = (r & IP_READY_FOR_DATA) != 0;
  }
  f.closeXform(h);
  return run;
}

}  // namespace jpegtest
