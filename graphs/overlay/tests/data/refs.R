# References for the overlay plot tests: Rscript refs.R > refs.txt (R 4.2).
# airquality's Day, Ozone and Temp as the tests read them.
write.table(airquality[, c("Day", "Ozone", "Temp")], "airquality.txt", sep = "\t", quote = FALSE,
            row.names = FALSE, na = "")
x <- airquality$Day
cat("day_range", range(x, na.rm = TRUE), "\n")
cat("ozone_range", range(airquality$Ozone, na.rm = TRUE), "\n")
cat("temp_range", range(airquality$Temp, na.rm = TRUE), "\n")
cat("common_range", range(c(airquality$Ozone, airquality$Temp), na.rm = TRUE), "\n")
# Rows (0-based) in X order; ties keep row order.
cat("x_order", order(x, method = "radix") - 1, "\n")
cat("ozone_missing", which(is.na(airquality$Ozone)) - 1, "\n")
