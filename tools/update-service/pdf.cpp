/*
 * Builds a one-page PDF by hand: the lines become a text content stream, five objects (catalog,
 * page tree, page, font, stream) are written in order, and a cross-reference table of their byte
 * offsets plus a trailer closes the file.
 */
#include "pdf.h"

#include <cstdio>

namespace service {

namespace {

// Parentheses and backslash are escaped; any byte outside printable ASCII, including each byte of
// a multibyte UTF-8 character, becomes '?'.
std::string pdfString(const std::string& text) {
  std::string out = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c > 0x7e) {
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + ")";
}

}  // namespace

std::string MakeSummaryPdf(const std::vector<std::string>& lines) {
  // Text starts 72 points from the left and 770 up on a 595 by 842 page, and each T* moves down by
  // the 16-point leading.
  std::string content = "BT\n/F1 12 Tf\n16 TL\n72 770 Td\n";
  for (const auto& line : lines) content += pdfString(line) + " Tj T*\n";
  content += "ET\n";

  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };

  // The cross-reference table needs each object's byte offset, so the document is built in order.
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  int number = 1;
  for (const auto& body : objects) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // Entry 0 is the free-list head the format requires, so the table and /Size count the objects
  // plus one, 6 here.
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Each entry must be exactly 20 bytes: ten-digit offset, space, five-digit generation, space,
    // n, space, newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace service
