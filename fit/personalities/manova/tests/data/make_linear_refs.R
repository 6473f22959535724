# References for the multivariate contrasts and custom tests of iris's four
# measurements on Species: H = (LB)'(L (X'X)^-1 L')^-1 (LB) with the
# sum-to-zero coding (intercept, setosa, versicolor), under a design M,
# tested against M E M' by R's own four statistics.
# Run: Rscript make_linear_refs.R   (R 4.2); writes linear_refs.tsv.
options(digits = 17)
d <- read.delim("iris.tsv")
Y <- as.matrix(d[, c("SL", "SW", "PL", "PW")])
X <- model.matrix(~Species, data = d, contrasts.arg = list(Species = "contr.sum"))
B <- solve(crossprod(X), crossprod(X, Y))          # 3 x 4
E <- crossprod(Y - X %*% B); dfE <- nrow(Y) - ncol(X)
C <- solve(crossprod(X))
out <- list()
put <- function(name, v) out[[name]] <<- as.numeric(v)
tests <- function(tag, L, M) {
  L <- rbind(L); LB <- L %*% B
  H <- t(LB) %*% solve(L %*% C %*% t(L)) %*% LB
  q <- qr(L)$rank
  HM <- M %*% H %*% t(M); EM <- M %*% E %*% t(M)
  eig <- Re(eigen(solve(EM, HM), only.values = TRUE)$values)
  fs <- list(Wilks = stats:::Wilks, Pillai = stats:::Pillai, HL = stats:::HL, Roy = stats:::Roy)
  for (n in names(fs)) {
    s <- fs[[n]](eig, q, dfE)
    put(paste(tag, n, sep = "."), c(s, pf(s[2], s[3], s[4], lower.tail = FALSE)))
  }
}
I4 <- diag(4)
con <- rbind(c(-1, 1, 0, 0), c(-1, 0, 1, 0), c(-1, 0, 0, 1))
# Least-squares means as parameter rows: setosa b0+b1, versicolor b0+b2, virginica b0-b1-b2.
cells <- rbind(c(1, 1, 0), c(1, 0, 1), c(1, -1, -1))
c1 <- c(1, -1, 0) %*% cells                         # setosa against versicolor
c2 <- c(0.5, 0.5, -1) %*% cells                     # the first two against virginica
tests("con1.identity", c1, I4)
tests("con1.contrast", c1, con)
tests("con12.identity", rbind(c1, c2), I4)
tests("cust.setosa.identity", c(0, 1, 0), I4)
tests("cust.both.contrast", rbind(c(0, 1, 0), c(0, 0, 1)), con)
tests("cust.sum", c(0, 1, 0), rbind(c(1, 1, 1, 1)))
f <- file("linear_refs.tsv", "w")
writeLines("name\tvalue", f)
for (n in names(out)) writeLines(paste(c(n, formatC(out[[n]], digits = 17, format = "g")), collapse = "\t"), f)
close(f)
