// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/ColorLookup.h"

#include <cstdint>
#include <vector>

namespace gif {

// Walks the rows of an image in serpentine order (row 0 left to right, row 1 right
// to left, ...) and maps each pixel through a lookup. The caller places its row
// pointers at currentColumn(), calls mapPixel() while the column lies in
// 0..rowWidth()-1 (each call steps the column) and endRow() after every row.
// The base class maps each pixel to its nearest colour, without error diffusion.
class TDitherEngine {
public:
    TDitherEngine(int width, TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    virtual std::uint8_t mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                  PaletteEntry& colour);
    virtual void endRow();

    int currentColumn() const noexcept { return currentColumn_; }
    int stepSign() const noexcept { return stepSign_; }
    int rowWidth() const noexcept { return rowWidth_; }
    TColorLookup& lookup() const noexcept { return colourMatcher_; }

protected:
    void stepColumn() noexcept { currentColumn_ += stepSign_; }

    int stepSign_ = 1;
    int currentColumn_ = 0;
    TColorLookup& colourMatcher_;
    int rowWidth_;
};

// Floyd-Steinberg (7, 3, 5, 1 / 16) with one error row per channel and the errors of
// the row below gathered in running values.
class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, TColorLookup& lookup);
    std::uint8_t mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          PaletteEntry& colour) override;
    void endRow() override;

private:
    std::vector<std::int32_t> errorRows_[3]; // red, green, blue; rowWidth + 2 cells
    int cursor_ = 0;                         // the same cell in every channel's row
    std::int32_t carriedError_[3] = {};
    std::int32_t pendingFar_[3] = {};
    std::int32_t pendingNear_[3] = {};
};

// Kernels five columns wide reaching two rows down (Stucki, Sierra, Jarvis-Judice-Ninke).
class T5by3Ditherer : public TDitherEngine {
public:
    T5by3Ditherer(int width, TColorLookup& lookup);
    std::uint8_t mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          PaletteEntry& colour) override;
    void endRow() override;

protected:
    // Adds `error` times the kernel's weights around the cells under the cursors of
    // rows 0, 1 and 2 (offsets ahead are multiples of stepSign_).
    virtual void spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2,
                             std::int32_t error) = 0;

    int directionTwice_ = 2;
    int weightSum_ = 1;

private:
    std::vector<std::int32_t> errorRows_[9]; // red, green, blue of row 0, then row 1, then row 2
    int cursor_ = 2;
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int width, TColorLookup& lookup);

protected:
    void spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t error) override;
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int width, TColorLookup& lookup);

protected:
    void spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t error) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int width, TColorLookup& lookup);

protected:
    void spreadError(std::int32_t* row0, std::int32_t* row1, std::int32_t* row2, std::int32_t error) override;
};

// Burkes (/32): this row and the one below, two columns each side.
class TBurkesDitherer : public TDitherEngine {
public:
    TBurkesDitherer(int width, TColorLookup& lookup);
    std::uint8_t mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          PaletteEntry& colour) override;
    void endRow() override;

private:
    std::vector<std::int32_t> errorRows_[6];
    int cursor_ = 2;
    int directionTwice_ = 2;
};

// Stevenson-Arce (/200): this row and three below, three columns each side.
class TSteveArcheDitherer : public TDitherEngine {
public:
    TSteveArcheDitherer(int width, TColorLookup& lookup);
    std::uint8_t mapPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          PaletteEntry& colour) override;
    void endRow() override;

private:
    std::vector<std::int32_t> errorRows_[12];
    int cursor_ = 3;
    int directionTwice_ = 2;
    int directionThrice_ = 3;
};

} // namespace gif
