# Full factorial reference: every combination, the first factor slowest.
# expand.grid varies its first argument fastest, so the factors go in
# reversed and the columns are turned back.
g <- expand.grid(C = c(10, 20), B = c("a", "b"), A = c(1, 2, 3), stringsAsFactors = FALSE)
g <- g[, c("A", "B", "C")]
write.table(g, "fullfact.txt", sep = " ", quote = FALSE, row.names = FALSE, col.names = FALSE)
