# Periodogram references, base R 4.2: Rscript perio.R > perio.txt
out <- function(name, v) cat(name, ":", formatC(v, digits = 15, format = "g"), "\n")
set.seed(4); a <- rnorm(50); b <- rnorm(51)
for (nm in c("a", "b")) {
  x <- get(nm); n <- length(x); m <- n %/% 2 + 1
  f <- fft(x)[1:m]
  A <- Re(f); B <- -Im(f); B[1] <- 0; A[1] <- 0
  P <- (A^2 + B^2) * 2 / n; P0 <- P[1]
  Pz <- P; Pz[1] <- Pz[2]
  # Smoothing by (1/4, 1/2, 1/4), reflected at both ends.
  ext <- c(Pz[2], Pz, Pz[m - 1])
  S <- (0.25 * ext[1:m] + 0.5 * ext[2:(m + 1)] + 0.25 * ext[3:(m + 2)]) / (4 * pi)
  q <- if (n %% 2) m else m - 1
  Pk <- P[2:q]; s <- sum(Pk)
  kappa <- (q - 1) * max(Pk) / s
  cum <- cumsum(P[2:(q - 1)]) / s; u <- (0:(q - 3)) / (q - 2)
  ks <- max(abs(cum - u), abs(cum - (u + 1 / (q - 2))))
  out(paste0(nm, "x"), x); out(paste0(nm, "A"), A * 2 / n); out(paste0(nm, "B"), B * 2 / n)
  out(paste0(nm, "P"), P); out(paste0(nm, "S"), S); out(paste0(nm, "W"), c(kappa, ks))
}
