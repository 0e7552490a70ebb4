// Node blocks of the free-free part of the sparse store, and the symmetric product over them.
//
// The rows of one node share their columns beyond the node's own triangle, so they can be
// worked together: their gather sums are independent, and their scatter into one column run
// touches each column once per row in row order. The blocks only describe the store as it is;
// values stay where the store keeps them, and every sum is formed in the order of the plain
// row-by-row product, so the result is the same to the last bit.
#pragma once

#include <cstdint>

#include "capacities.hpp"

// Rows first_row .. first_row + rows - 1. Row t of the block (0-based) holds the columns
// first_row + t .. first_row + rows - 1 (its share of the node's upper triangle, diagonal
// first), then the `shared` columns of the runs run_begin .. run_end - 1, the same for every
// row of the block. Row 0 starts at first_pos, row 1 row_step positions later, and each
// further row one position less after the one before (the restrained columns that follow a
// row's free part are the same in number for every row of a node).
// rows = 0 marks a row outside the block form: one row at first_pos with `shared` entries,
// worked entry by entry through the column index (an empty row has none).
// reach: the highest equation (at most n) whose entry of the vector the sweep has read once
// this block and all before it are done.
struct NodeBlock {
  int32_t first_row;
  int32_t rows;
  int32_t first_pos;
  int32_t row_step;
  int32_t shared;
  int32_t run_begin;
  int32_t run_end;
  int32_t reach;
};

// Consecutive columns of a block's shared part: one index for the whole run.
struct ColumnRun {
  int32_t first_col;
  int32_t width;
};

inline constexpr int32_t max_block_rows = 6;
// Each block covers at least one row of the free equations, and each run at least one stored
// entry: capacities of the store are capacities of its arrangement.
inline constexpr int32_t max_node_blocks = maxlena;
inline constexpr int32_t max_column_runs = maxlenk;

struct NodeBlocks {
  int32_t n = 0;  // free equations covered, rows 1..n
  int32_t block_count = 0;
  int32_t run_count = 0;
  // Every row scatters only into itself or later rows, so a row's product is complete once
  // its block is done and the dot products can follow the sweep.
  bool forward = true;
  NodeBlock blocks[max_node_blocks];
  ColumnRun runs[max_column_runs];
};

// Arranges rows 1..n of the pattern (1-based tables, as the store holds them) into blocks.
// n is at most max_node_blocks (the free equations a store can hold); a larger n is an internal
// error that stops the program before a block is written.
void arrange_node_blocks(const int32_t* columns, int32_t n, const int32_t* row_first,
                         const int32_t* row_free_last, NodeBlocks& blocks);

// Dot products that the product forms in the same sweep, each over rows 1..n ascending.
struct ProductDots {
  double wv;    // sum of w_i v_i
  double vout;  // sum of v_i out_i, with out after the product
};

// out = out + A v over rows 1..n (1-based vectors), and the dots with w and with the product.
ProductDots blocked_product_add(const NodeBlocks& blocks, const double* values,
                                const int32_t* columns, const double* v, double* out,
                                const double* w);
// The same, with the vector formed on the way as the next conjugate-gradient direction: each
// v_i (i = 1..n) becomes w_i + beta v_i just before the sweep first reads it, so the update
// of the direction needs no pass of its own.
ProductDots blocked_product_add_updating(const NodeBlocks& blocks, const double* values,
                                         const int32_t* columns, double* v, double* out,
                                         const double* w, double beta);
// out = out - A v over rows 1..n.
void blocked_product_subtract(const NodeBlocks& blocks, const double* values,
                              const int32_t* columns, const double* v, double* out);
