# R 4.2 reference of multivariate_report.scn's report (Rscript
# multivariate_report.R); its output, below, is what
# multivariate_report.expected shows to the digits printed.
X <- read.table("multivariate_mtcars.txt", sep = "\t")
print(round(cor(X), 4))

# Output:
#         V1      V2      V3      V4
# V1  1.0000 -0.8476 -0.7762 -0.8677
# V2 -0.8476  1.0000  0.7909  0.8880
# V3 -0.7762  0.7909  1.0000  0.6587
# V4 -0.8677  0.8880  0.6587  1.0000
